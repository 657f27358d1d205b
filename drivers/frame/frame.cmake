# The driver frame, linked into both driver libraries.
add_library(qzdrv_frame STATIC
    ${CMAKE_CURRENT_LIST_DIR}/CommonOptions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeclarationParts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeclaredText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Dispatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Registration.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StateTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TypeDescriptor.cpp)
set_target_properties(qzdrv_frame PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(qzdrv_frame PUBLIC qzrun_core)
