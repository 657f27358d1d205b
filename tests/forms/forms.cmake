# Customers for large-file tests and benchmarks, and another station as a program of its own.
add_library(qzapp_test_seed STATIC ${CMAKE_CURRENT_LIST_DIR}/support/SeedCustomers.cpp)
target_link_libraries(qzapp_test_seed PUBLIC qzapp_data)
add_executable(customer_station ${CMAKE_CURRENT_LIST_DIR}/support/CustomerStation.cpp)
target_link_libraries(customer_station PRIVATE qzapp_test_seed)

# The in-memory driver and the window-test helpers that the form and browse tests share.
add_library(qzapp_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/support/MemoryDriver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/AppFixture.cpp
    ${PROJECT_SOURCE_DIR}/tests/ui/UiTestSupport.cpp)
target_link_libraries(qzapp_test_support PUBLIC qzapp_forms qzdrv_frame GTest::gtest)
target_compile_definitions(qzapp_test_support PRIVATE
    QZ_CUSTOMER_STATION="$<TARGET_FILE:customer_station>")
add_dependencies(qzapp_test_support customer_station)

qz_test(forms_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/MessagesTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FormTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/GuardedDeleteTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FilesTest.cpp
    LIBS qzapp_test_support
    LABELS window)

# The work order form over real files, with other stations as processes of their own.
add_executable(workorder_station ${CMAKE_CURRENT_LIST_DIR}/support/WorkOrderStation.cpp)
target_link_libraries(workorder_station PRIVATE qzapp_data)
qz_test(workorder_form_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkOrderFormTest.cpp
    LIBS qzapp_browse qzapp_test_support
    LABELS window)
target_compile_definitions(workorder_form_tests PRIVATE
    QZ_WORKORDER_STATION="$<TARGET_FILE:workorder_station>" QZ_QZDATA="$<TARGET_FILE:qzdata>")
add_dependencies(workorder_form_tests workorder_station qzdata)

# The work order form on a real X server (Xvfb) under openbox, saved as PNG files in this
# build folder for people to look at.
add_executable(workorder_screenshots ${CMAKE_CURRENT_LIST_DIR}/ScreenshotTest.cpp)
target_link_libraries(workorder_screenshots PRIVATE qzapp_browse qzapp_test_support GTest::gtest
    GTest::gtest_main)
add_test(NAME workorder_screenshots
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24"
        sh -c "openbox & sleep 1; $<TARGET_FILE:workorder_screenshots>"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(workorder_screenshots PRIVATE QZ_SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
set_tests_properties(workorder_screenshots PROPERTIES RESOURCE_LOCK x_display LABELS window ENVIRONMENT "QT_QPA_PLATFORM=xcb")
