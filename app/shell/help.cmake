# The help shows the README from share/joblynx beside the program's bin folder: the build tree
# gets a copy there, an installed tree its installed one, so a moved tree still finds it.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${JOBLYNX_HELP_DIR}/README.md
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_BINARY_DIR}/${JOBLYNX_HELP_DIR}/README.md
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
add_custom_target(joblynx_help ALL DEPENDS ${PROJECT_BINARY_DIR}/${JOBLYNX_HELP_DIR}/README.md)
add_dependencies(joblynx joblynx_help)
target_compile_definitions(joblynx PRIVATE JOBLYNX_HELP_FROM_PROGRAM="../${JOBLYNX_HELP_DIR}/README.md")
