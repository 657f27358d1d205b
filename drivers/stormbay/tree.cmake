# The Stormbay tree `sbybt` and what stands on it: cursors, key entries, key builds, data
# records, memos and the consistency checks.
add_library(sby_tree STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Cursor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeferredInserts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyBuild.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyMaintenance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Memos.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OrderedSet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TableRecords.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Tree.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TreeCheck.cpp)
set_target_properties(sby_tree PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(sby_tree PUBLIC sby_engine sby_format qzdrv_frame qzrun_core)
