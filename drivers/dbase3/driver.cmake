# libqzdb3.so: the dBase III driver library, exporting DB3$DRVREG and DBASE3.
add_library(qzdb3 SHARED ${CMAKE_CURRENT_LIST_DIR}/Dbase3Driver.cpp)
target_link_libraries(qzdb3 PUBLIC qzdrv_frame)
# Each driver keeps its own copy of the frame to itself.
target_link_options(qzdb3 PRIVATE -Wl,--exclude-libs,libqzdrv_frame.a)
