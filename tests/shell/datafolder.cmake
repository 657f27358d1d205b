qz_test(commandline_tests
    SOURCES CommandLineTest.cpp
    LIBS qzapp_shell)

qz_test(menu_data_folder_tests
    SOURCES ${PROJECT_SOURCE_DIR}/tests/ui/UiTestSupport.cpp MenuDataFolderTest.cpp
    LIBS qzapp_shell
    LABELS window)
target_compile_definitions(menu_data_folder_tests PRIVATE JOBLYNX_BINARY="$<TARGET_FILE:joblynx>")
add_dependencies(menu_data_folder_tests joblynx)
