# A table with its index and memo file through the data tool's check, dump and rebuild and
# through the dBase III driver.
qz_fuzzer(dbase3_table_fuzz
    SOURCES dbase3_table.cpp
            ${PROJECT_SOURCE_DIR}/tools/qzdata/DbfCommands.cpp
            ${PROJECT_SOURCE_DIR}/tools/qzdata/TableText.cpp
    LIBS xb_index qzdb3 qzrun_core)
