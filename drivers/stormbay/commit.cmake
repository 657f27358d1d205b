# Stormbay tables in one file, the open-file list, locks, the crash-safe commit with its
# recovery, and transactions over several files.
add_library(sby_tables STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Commit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeclaredName.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LockSpace.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OpenFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OpenFileList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Tables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Transaction.cpp)
set_target_properties(sby_tables PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(sby_tables PUBLIC sby_tree sby_engine sby_format qzrun_core)
