# Stormbay page images from untrusted files: header, records and compression.
qz_fuzzer(stormbay_pages_fuzzer SOURCES stormbay_pages.cpp LIBS sby_engine)
# A whole Stormbay file through the data tool's own check, dump and rebuild.
set(qzdata_dir ${PROJECT_SOURCE_DIR}/tools/qzdata)
qz_fuzzer(stormbay_file_fuzz
    SOURCES stormbay_file.cpp
            ${qzdata_dir}/ImportedTable.cpp
            ${qzdata_dir}/SbyCommands.cpp
            ${qzdata_dir}/SbyFieldText.cpp
            ${qzdata_dir}/SbyFileAccess.cpp
            ${qzdata_dir}/SbyFileCheck.cpp
            ${qzdata_dir}/TableText.cpp
    LIBS sby_tables qzsby qzrun_core)
