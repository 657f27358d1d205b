# The Stormbay engine's byte formats that need no pages: record kinds and their keys, the
# table description and its stored definition, key value encoding, dynamic index texts and
# the character-set conversion of record images.
add_library(sby_format STATIC
    ${CMAKE_CURRENT_LIST_DIR}/DefinitionStream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DynamicKeyText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyEncoding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordCharset.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordKeys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TableDef.cpp)
set_target_properties(sby_format PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(sby_format PUBLIC qzrun_core qzdrv_frame)
