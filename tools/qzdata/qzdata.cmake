# The data tool: one command table, each family of commands in a file of its own.
add_executable(qzdata
    ${CMAKE_CURRENT_LIST_DIR}/QzdataMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileKinds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbfCommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TableText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SbyCommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SbyFieldText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SbyFileAccess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SbyFileCheck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DemoData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SeedCommand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImportedTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbfFieldNames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbfExportLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExportCommand.cpp)
target_link_libraries(qzdata PRIVATE xb_index xb_engine xb_expr qzapp_data sby_tables qzdb3 qzrun_core)
