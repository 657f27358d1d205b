# The Stormbay tree, key entries, key builds, records and memos.
qz_test(stormbay_tree_tests
    SOURCES TreeTest.cpp RecordsTest.cpp
    LIBS sby_tree
    LABELS engine)
qz_test(stormbay_records_model SOURCES RecordsModelTest.cpp LIBS sby_tree LABELS engine)
# The same random sequences, much longer and on more records.
qz_test(stormbay_records_soak SOURCES RecordsModelTest.cpp LIBS sby_tree LABELS long)
target_compile_definitions(stormbay_records_soak PRIVATE SBY_SOAK_LONG=1)
