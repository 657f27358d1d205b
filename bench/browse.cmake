# The customer-by-name browse on a Stormbay file of 100,000 customers (opening, page down,
# scroll to bottom, a locator jump), beside SQLite reading the same pages through an index:
# run browse_bench [records] on a real disk. Needs the window layer (offscreen is enough).
if(TARGET qzapp_shell AND TARGET qzapp_browse AND TARGET qzapp_test_seed)
    find_package(SQLite3 REQUIRED)
    add_executable(browse_bench ${CMAKE_CURRENT_LIST_DIR}/browse.cpp)
    target_link_libraries(browse_bench PRIVATE qzapp_shell qzapp_browse qzapp_forms qzapp_test_seed SQLite::SQLite3)
endif()
