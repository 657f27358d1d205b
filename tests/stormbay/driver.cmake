# The Stormbay driver through its entry function: records, sequences, holds and locks between
# processes, batches and transactions, options and import, and the application's files.
qz_test(stormbay_driver_tests
    SOURCES
        DriverAppFilesTest.cpp
        DriverBatchTest.cpp
        DriverOptionsTest.cpp
        DriverQuickScanTest.cpp
        DriverRecordsTest.cpp
        DriverSequenceTest.cpp
        DriverSharingTest.cpp
    LIBS qzapp_data qzsby sby_engine qzrun_core
    LABELS engine)
