# The xBase engine: task context, handles, region locks, error table, DBF tables; the index,
# memo and key-expression layers add their sources to this library from their own files.
add_library(xb_engine STATIC
    ${CMAKE_CURRENT_LIST_DIR}/BufferSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbfCreate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbfFields.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbfLocks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbfOpen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbfPack.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbfRecords.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbfRepair.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EngineContext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ErrorTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IndexMemoLocks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PackNames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegionLocks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportError.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SharedOpen.cpp)
set_target_properties(xb_engine PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(xb_engine PUBLIC qzrun_core)
