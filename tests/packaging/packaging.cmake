# The installed tree, moved away from where it was installed, run from outside the build; and
# the Debian package with its dependencies, contents and lintian's verdict. Screenshots of the
# installed program go into this folder of the build.
add_test(NAME installed_tree
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/installed_tree.sh ${PROJECT_BINARY_DIR}
            ${CMAKE_CURRENT_BINARY_DIR})
add_test(NAME debian_package
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/debian_package.sh ${PROJECT_BINARY_DIR})
set_tests_properties(installed_tree debian_package PROPERTIES LABELS packaging TIMEOUT 300)
# xvfb-run -a picks a free display racily, so every test that starts an X server takes its turn.
set_tests_properties(installed_tree PROPERTIES RESOURCE_LOCK x_display)
