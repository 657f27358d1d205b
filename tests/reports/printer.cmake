qz_test(report_printer_tests
    SOURCES ../ui/UiTestSupport.cpp ReportPrinterTest.cpp
    LIBS qzrun_ui
    LABELS ui)

find_package(Qt6 REQUIRED COMPONENTS Test)
qz_test(report_preview_tests
    SOURCES ../ui/UiTestSupport.cpp PreviewTest.cpp
    LIBS qzapp_shell Qt6::Test
    LABELS window)

qz_test(report_engine_tests
    SOURCES ReportEngineTest.cpp
    LIBS qzapp_test_support qzapp_reports
    LABELS window)
