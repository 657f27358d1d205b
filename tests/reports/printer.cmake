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

# The preview of a seeded customer listing on a real X server (Xvfb), saved as PNG files in
# this build folder for people to look at.
add_executable(report_screenshots ../ui/UiTestSupport.cpp PreviewScreenshots.cpp)
target_link_libraries(report_screenshots PRIVATE qzapp_reports GTest::gtest GTest::gtest_main)
target_compile_definitions(report_screenshots PRIVATE QZ_QZDATA="$<TARGET_FILE:qzdata>")
add_dependencies(report_screenshots qzdata)
add_test(NAME report_screenshots
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:report_screenshots>
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(report_screenshots PROPERTIES RESOURCE_LOCK x_display LABELS window ENVIRONMENT "QT_QPA_PLATFORM=xcb")

qz_test(report_catalogue_tests
    SOURCES ReportPages.cpp CatalogueTest.cpp
    LIBS qzapp_test_support qzapp_reports
    LABELS window)

qz_test(report_demo_totals_tests
    SOURCES DemoTotalsTest.cpp
    LIBS qzrun_core Qt6::Core
    LABELS window)
target_compile_definitions(report_demo_totals_tests PRIVATE QZ_QZDATA="$<TARGET_FILE:qzdata>"
    JOBLYNX_BINARY="$<TARGET_FILE:joblynx>")
add_dependencies(report_demo_totals_tests qzdata joblynx)

# Each report of the catalogue over seeded data on Xvfb: option window, preview and PDF page
# saved as PNG files in this build folder.
add_executable(catalogue_screenshots ../ui/UiTestSupport.cpp ReportPages.cpp CatalogueScreenshots.cpp)
target_link_libraries(catalogue_screenshots PRIVATE qzapp_reports GTest::gtest GTest::gtest_main)
target_compile_definitions(catalogue_screenshots PRIVATE QZ_QZDATA="$<TARGET_FILE:qzdata>")
add_dependencies(catalogue_screenshots qzdata)
add_test(NAME catalogue_screenshots
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:catalogue_screenshots>
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(catalogue_screenshots PROPERTIES RESOURCE_LOCK x_display LABELS window ENVIRONMENT "QT_QPA_PLATFORM=xcb")
