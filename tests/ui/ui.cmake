qz_test(ui_tests
    SOURCES UiTestSupport.cpp SchedulerTest.cpp WindowTest.cpp DriverDialogsTest.cpp
    LIBS qzrun_ui
    LABELS ui)

qz_test(shell_tests
    SOURCES UiTestSupport.cpp ShellTest.cpp
    LIBS qzapp_shell
    LABELS ui)
target_compile_definitions(shell_tests PRIVATE JOBLYNX_BINARY="$<TARGET_FILE:joblynx>")
add_dependencies(shell_tests joblynx)
