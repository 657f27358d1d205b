# Another station for the batch tests that need a second process.
add_executable(batch_station ${CMAKE_CURRENT_LIST_DIR}/BatchStation.cpp)
target_link_libraries(batch_station PRIVATE qzapp_data)

qz_test(batch_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BatchFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/BatchCloseTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BatchCommandLineTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MergeTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MergeWindowTest.cpp
    LIBS qzapp_batch qzapp_test_support
    LABELS window)
target_compile_definitions(batch_tests PRIVATE QZ_BATCH_STATION="$<TARGET_FILE:batch_station>"
    JOBLYNX_BINARY="$<TARGET_FILE:joblynx>")
add_dependencies(batch_tests batch_station joblynx)

# The merge on 2,000 demo customers checked against the data tool's dumps, python3-dbf and
# LibreOffice headless.
add_test(NAME merge_demo_data
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/merge_demo_check.py $<TARGET_FILE:joblynx>
        $<TARGET_FILE:qzdata> ${CMAKE_CURRENT_BINARY_DIR}/merge_demo)
set_tests_properties(merge_demo_data PROPERTIES LABELS window ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# Screenshots of the merge window and the progress window on a real X server (Xvfb), saved as
# PNG files in this build folder for people to look at.
add_executable(batch_screenshots ${CMAKE_CURRENT_LIST_DIR}/ScreenshotTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BatchFixture.cpp)
target_link_libraries(batch_screenshots PRIVATE qzapp_batch qzapp_test_support GTest::gtest
    GTest::gtest_main)
add_test(NAME batch_screenshots
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:batch_screenshots>
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(batch_screenshots PROPERTIES RESOURCE_LOCK x_display LABELS window ENVIRONMENT "QT_QPA_PLATFORM=xcb")
