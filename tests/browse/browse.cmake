# Key presses that go through the toolkit's shortcuts, as a user's do, come from QtTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
qz_test(browse_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BrowseTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FilesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TwoBrowsesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CatalogueTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UpdateFormsTest.cpp
    LIBS qzapp_browse qzapp_shell qzapp_test_support Qt6::Test
    LABELS window)

# Screenshots of the browse and the customer form on a real X server (Xvfb), saved as PNG files
# in this build folder for people to look at.
add_executable(browse_screenshots ${CMAKE_CURRENT_LIST_DIR}/ScreenshotTest.cpp)
target_link_libraries(browse_screenshots PRIVATE qzapp_browse qzapp_test_support GTest::gtest GTest::gtest_main)
add_test(NAME browse_screenshots
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:browse_screenshots>
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(browse_screenshots PROPERTIES RESOURCE_LOCK x_display LABELS window ENVIRONMENT "QT_QPA_PLATFORM=xcb")
# The work-order browses are measured on a data set written by the data tool.
target_compile_definitions(browse_tests PRIVATE QZ_QZDATA="$<TARGET_FILE:qzdata>")
add_dependencies(browse_tests qzdata)
