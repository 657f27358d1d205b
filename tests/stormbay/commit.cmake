# Tables in one file, locks, the commit with its recovery, transactions, and crashes.
qz_test(stormbay_commit_tests
    SOURCES CommitTest.cpp CrashTest.cpp TablesTest.cpp
    LIBS sby_tables
    LABELS engine)
# The kill loop, many more times.
qz_test(stormbay_crash_soak SOURCES CrashTest.cpp LIBS sby_tables LABELS long)
target_compile_definitions(stormbay_crash_soak PRIVATE SBY_SOAK_LONG=1)
