# Each report of the catalogue over the demo data of 50,000 customers (about 100,000 work
# orders) into a PDF, beside a plain read of the same file in the same key: run reports_bench
# [customers] in a scratch folder (the data goes to ./report_bench).
if(TARGET qzapp_reports)
    add_executable(reports_bench ${CMAKE_CURRENT_LIST_DIR}/reports.cpp)
    target_link_libraries(reports_bench PRIVATE qzapp_reports)
    target_compile_definitions(reports_bench PRIVATE QZ_QZDATA="$<TARGET_FILE:qzdata>")
    add_dependencies(reports_bench qzdata)
endif()
