# The Stormbay tree, key entries, key builds, records and memos.
qz_test(stormbay_tree_tests
    SOURCES TreeTest.cpp RecordsTest.cpp
    LIBS sby_tree
    LABELS engine)
