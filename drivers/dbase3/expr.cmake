# Key expressions of the xBase engine: evaluation, keys of index entries, key shapes and the
# expressions generated for declared keys.
add_library(xb_expr STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ExprEvaluator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExprFields.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExprFunctions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExprGenerate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExprKey.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExprNumbers.cpp)
set_target_properties(xb_expr PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(xb_expr PUBLIC qzrun_core)
