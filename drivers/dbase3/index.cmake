# Memo files and indexes of the xBase engine: DBT memos, NDX indexes with their page cache,
# searches, inserts, removals and bulk build.
add_library(xb_index STATIC
    ${CMAKE_CURRENT_LIST_DIR}/DbtMemo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbtPack.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NdxBuild.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NdxCache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NdxChange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NdxCheck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NdxFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NdxPages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NdxSeek.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NdxTableKeys.cpp)
set_target_properties(xb_index PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(xb_index PUBLIC xb_engine xb_expr qzrun_core)
