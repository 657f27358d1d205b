# The report engine, the option windows and the reports.
set(CMAKE_AUTOMOC ON)
file(GLOB reports_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
list(FILTER reports_sources EXCLUDE REGEX "/Criteria(Options)?\\.(cpp|h)$")
add_library(qzapp_reports STATIC ${reports_sources})
target_link_libraries(qzapp_reports PUBLIC qzapp_criteria qzapp_shell qzapp_data qzapp_forms)
