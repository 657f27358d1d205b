# The in-memory driver and the window-test helpers that the form and browse tests share.
add_library(qzapp_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/support/MemoryDriver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/AppFixture.cpp
    ${PROJECT_SOURCE_DIR}/tests/ui/UiTestSupport.cpp)
target_link_libraries(qzapp_test_support PUBLIC qzapp_forms qzdrv_frame GTest::gtest)

qz_test(forms_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/MessagesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FormTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/GuardedDeleteTest.cpp
    LIBS qzapp_test_support
    LABELS window)
