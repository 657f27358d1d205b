# Table append and read-back against python3-dbf: run bench_dbf [rows] in a scratch folder.
add_executable(bench_dbf ${CMAKE_CURRENT_LIST_DIR}/dbf_mrg.cpp)
target_link_libraries(bench_dbf PRIVATE xb_engine)
