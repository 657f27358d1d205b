# Customer records in a Stormbay table beside SQLite: add, read by key, read in key order.
find_package(SQLite3 REQUIRED)
add_executable(stormbay_records_bench ${CMAKE_CURRENT_LIST_DIR}/stormbay_records.cpp)
target_link_libraries(stormbay_records_bench PRIVATE sby_tree SQLite::SQLite3)
