# The Stormbay engine: page file, tree, records, tables and commit. Static and position
# independent, so the driver library and the tests link the same code.
add_library(sby_engine STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Cipher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Compression.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileHeader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InternalError.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PageCodec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PhysicalFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SlotAllocator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SlotImages.cpp)
set_target_properties(sby_engine PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(sby_engine PUBLIC qzrun_core)
