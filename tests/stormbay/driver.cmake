# The Stormbay driver through its entry function: records, sequences, holds and locks between
# processes, batches and transactions, options and import, and the application's files.
qz_test(stormbay_driver_tests
    SOURCES
        DriverRecordsTest.cpp
    LIBS qzsby qzrun_core
    LABELS engine)
