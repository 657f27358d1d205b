qz_test(db3_driver_tests
    SOURCES Db3MappingTest.cpp Db3RecordTest.cpp Db3SharedTest.cpp Db3ImportTest.cpp Db3InteropTest.cpp Db3DataToolTest.cpp
    LIBS qzdb3 qzapp_data xb_index xb_engine xb_expr
    LABELS engine)
add_dependencies(db3_driver_tests qzdata)
target_compile_definitions(db3_driver_tests PRIVATE QZDATA_PATH="$<TARGET_FILE:qzdata>")
# Four programs with holds, adds and deletes on one table, its indexes and its memo file.
qz_test(db3_driver_soak SOURCES Db3SoakTest.cpp LIBS qzdb3 qzapp_data xb_index xb_engine xb_expr LABELS long)
add_dependencies(db3_driver_soak qzdata)
target_compile_definitions(db3_driver_soak PRIVATE QZDATA_PATH="$<TARGET_FILE:qzdata>")
