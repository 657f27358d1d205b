# The application's data layer: declarations, record buffers and their images,
# use counts and OpenDataFile.
add_library(qzapp_data STATIC
    ${CMAKE_CURRENT_LIST_DIR}/AppServices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OpenDataFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordCommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordImage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Records.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UseCounts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WorkOrderNumbering.cpp)
set_target_properties(qzapp_data PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(qzapp_data PUBLIC qzrun_core qzsby qzdb3)
