# The data tool: one command table, each family of commands in a file of its own.
add_executable(qzdata
    ${CMAKE_CURRENT_LIST_DIR}/QzdataMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbfCommands.cpp)
target_link_libraries(qzdata PRIVATE xb_index xb_engine xb_expr qzrun_core)
