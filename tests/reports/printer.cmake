qz_test(report_printer_tests
    SOURCES ../ui/UiTestSupport.cpp ReportPrinterTest.cpp
    LIBS qzrun_ui
    LABELS ui)
