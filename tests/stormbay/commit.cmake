# Tables in one file, locks, the commit with its recovery, transactions, and crashes.
qz_test(stormbay_commit_tests
    SOURCES CommitTest.cpp CrashTest.cpp LockingTest.cpp SpillTest.cpp TablesTest.cpp
        DeferredInsertsTest.cpp
    LIBS sby_tables
    LABELS engine)
# The kill loop and the concurrent processes, much longer.
qz_test(stormbay_commit_soak SOURCES CrashTest.cpp LockingTest.cpp LIBS sby_tables LABELS long)
target_compile_definitions(stormbay_commit_soak PRIVATE SBY_SOAK_LONG=1)
