# The data tool's export of Stormbay tables as dBase III tables: every seeded table read back
# by the tool's check and by other programs, the shortened field names, and the refusals.
qz_test(qzdata_export_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/QzdataExportTest.cpp
            ${PROJECT_SOURCE_DIR}/tools/qzdata/DbfFieldNames.cpp
    LIBS qzrun_core
    LABELS engine)
add_dependencies(qzdata_export_tests qzdata)
target_compile_definitions(qzdata_export_tests PRIVATE QZDATA_PROGRAM="$<TARGET_FILE:qzdata>")
