# The report printer over 10,000 detail bands, to page images and to PDF, beside plain loops
# that format and paint the same texts: run report_printer_bench [bands].
if(TARGET qzapp_reports)
    add_executable(report_printer_bench ${CMAKE_CURRENT_LIST_DIR}/report_printer.cpp)
    target_link_libraries(report_printer_bench PRIVATE qzapp_reports)
endif()
