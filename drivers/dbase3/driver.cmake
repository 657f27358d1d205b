# libqzdb3.so: the dBase III driver library, exporting DB3$DRVREG and DBASE3.
add_library(qzdb3 SHARED
    ${CMAKE_CURRENT_LIST_DIR}/Dbase3Driver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Db3FieldMap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Db3FileOps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Db3Import.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Db3Keys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Db3Memos.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Db3Names.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Db3Options.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Db3RecordOps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Db3Records.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Db3Report.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Db3Sequence.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Db3Values.cpp)
target_link_libraries(qzdb3 PUBLIC qzdrv_frame PRIVATE xb_index xb_engine xb_expr)
# Each driver keeps its own copy of the frame and the engine to itself.
target_link_options(qzdb3 PRIVATE
    -Wl,--exclude-libs,libqzdrv_frame.a:libxb_engine.a:libxb_expr.a:libxb_index.a)
