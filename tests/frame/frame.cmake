qz_test(frame_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/TestDriver.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DispatchTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/StateTableTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TypeDescriptorTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CommonOptionsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FileCommandsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DriverAttachTest.cpp
    LIBS qzdrv_frame qzsby qzdb3 qzrun_core
    LABELS engine)
