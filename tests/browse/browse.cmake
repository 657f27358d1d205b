qz_test(browse_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BrowseTest.cpp
    LIBS qzapp_browse qzapp_test_support
    LABELS window)
