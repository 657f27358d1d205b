qz_test(ui_tests
    SOURCES UiTestSupport.cpp SchedulerTest.cpp WindowTest.cpp DriverDialogsTest.cpp
    LIBS qzrun_ui
    LABELS ui)
