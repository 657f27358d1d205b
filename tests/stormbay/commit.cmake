# Tables in one file, locks, the commit with its recovery, transactions, and crashes.
qz_test(stormbay_commit_tests
    SOURCES CommitTest.cpp
    LIBS sby_tables
    LABELS engine)
