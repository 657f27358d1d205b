# One durable add per operation, 1,000 records, beside SQLite with synchronous=FULL doing one
# transaction per insert: run stormbay_commit_bench [records] [folder] on a real disk.
find_package(SQLite3 REQUIRED)
add_executable(stormbay_commit_bench ${CMAKE_CURRENT_LIST_DIR}/stormbay_commit.cpp)
target_link_libraries(stormbay_commit_bench PRIVATE sby_tables SQLite::SQLite3)
