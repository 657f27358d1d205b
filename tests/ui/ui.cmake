qz_test(ui_tests
    SOURCES UiTestSupport.cpp SchedulerTest.cpp WindowTest.cpp DriverDialogsTest.cpp AppStyleTest.cpp
        ListControlTest.cpp
        ProgressWindowTest.cpp OptionTextTest.cpp
    LIBS qzrun_ui
    LABELS ui)

qz_test(shell_tests
    SOURCES UiTestSupport.cpp ShellTest.cpp
    LIBS qzapp_shell
    LABELS ui)
target_compile_definitions(shell_tests PRIVATE JOBLYNX_BINARY="$<TARGET_FILE:joblynx>")
add_dependencies(shell_tests joblynx)

# Screenshots of the frame, its menu, the About window and the driver dialogs on a real X server
# (Xvfb), saved as PNG files beside the program for people to look at.
add_executable(ui_screenshots UiTestSupport.cpp ScreenshotTest.cpp)
target_link_libraries(ui_screenshots PRIVATE qzapp_shell GTest::gtest GTest::gtest_main)
add_test(NAME ui_screenshots
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:ui_screenshots>
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(ui_screenshots PROPERTIES RESOURCE_LOCK x_display LABELS ui ENVIRONMENT "QT_QPA_PLATFORM=xcb")
