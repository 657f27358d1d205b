# libqzsby.so: the Stormbay driver library, exporting SBY_DRVREG and STORMBAY.
add_library(qzsby SHARED ${CMAKE_CURRENT_LIST_DIR}/StormbayDriver.cpp)
target_link_libraries(qzsby PUBLIC qzdrv_frame)
# Each driver keeps its own copy of the frame to itself.
target_link_options(qzsby PRIVATE -Wl,--exclude-libs,libqzdrv_frame.a)
