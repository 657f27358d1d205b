qz_test(thread_records_tests
    SOURCES ThreadRecordsTest.cpp ${PROJECT_SOURCE_DIR}/tests/ui/UiTestSupport.cpp
    LIBS qzapp_procedures
    LABELS window)
