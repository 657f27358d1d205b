# libqzsby.so: the Stormbay driver library, exporting SBY_DRVREG and STORMBAY.
add_library(qzsby SHARED
    ${CMAKE_CURRENT_LIST_DIR}/SbyAccess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SbyBatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SbyDriverAttach.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SbyFileOps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SbyHolds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SbyImport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SbyOptions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SbyRecordOps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SbySequence.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StormbayDriver.cpp)
target_link_libraries(qzsby PUBLIC qzdrv_frame PRIVATE sby_tables)
# Each driver keeps its own copy of the frame and of the engine to itself: the engine's
# open-file list and transaction belong to the loaded driver.
target_link_options(qzsby PRIVATE
    -Wl,--exclude-libs,libqzdrv_frame.a:libsby_tables.a:libsby_tree.a:libsby_format.a:libsby_engine.a)
