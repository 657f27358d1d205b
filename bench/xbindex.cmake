# Index builds and random seeks over a table, beside a sequential read of the same table:
# run bench_xbindex [records] in a scratch folder.
add_executable(bench_xbindex ${CMAKE_CURRENT_LIST_DIR}/xbindex_build_seek.cpp)
target_link_libraries(bench_xbindex PRIVATE xb_index)
