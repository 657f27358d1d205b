# Damaged copies of the demo data and of its dBase export, 2,000 of each kind of file, through
# the sanitizer build of the data tool: no hang, no abort, no check that passes damaged data.
if(QZ_LONG_TESTS AND QZ_SANITIZE)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME qzdata_damaged_files_soak
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/soak/damaged_files.py
                --qzdata $<TARGET_FILE:qzdata> --copies 2000
                --work ${CMAKE_CURRENT_BINARY_DIR}/damaged-files)
    set_tests_properties(qzdata_damaged_files_soak PROPERTIES LABELS "engine;long" TIMEOUT 3600)
endif()
