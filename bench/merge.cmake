# The merge of 100,000 demo customers into MRG.DBF beside `qzdata export` of the same customers:
# run merge_bench [customers] in a scratch folder.
if(TARGET qzapp_batch)
    add_executable(merge_bench ${CMAKE_CURRENT_LIST_DIR}/merge.cpp)
    target_link_libraries(merge_bench PRIVATE qzapp_batch)
    target_compile_definitions(merge_bench PRIVATE QZDATA_BINARY="$<TARGET_FILE:qzdata>")
    add_dependencies(merge_bench qzdata)
endif()
