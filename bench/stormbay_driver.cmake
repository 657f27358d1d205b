# The Stormbay driver through its entry function with the customer declaration, beside SQLite
# doing the same work: adds in one transaction, gets by key in random order, scans in key
# order and in record order.
find_package(SQLite3 REQUIRED)
add_executable(stormbay_driver_bench ${CMAKE_CURRENT_LIST_DIR}/stormbay_driver.cpp)
target_link_libraries(stormbay_driver_bench PRIVATE qzapp_data qzsby qzrun_core SQLite::SQLite3)
