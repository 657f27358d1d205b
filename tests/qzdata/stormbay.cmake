# The data tool on Stormbay files: a seeded data set, its tables, dumps, checks of sound and
# damaged copies, and rebuilds.
qz_test(qzdata_stormbay_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/QzdataStormbayTest.cpp
    LIBS sby_tables qzrun_core
    LABELS engine)
add_dependencies(qzdata_stormbay_tests qzdata)
target_compile_definitions(qzdata_stormbay_tests PRIVATE QZDATA_PROGRAM="$<TARGET_FILE:qzdata>")
