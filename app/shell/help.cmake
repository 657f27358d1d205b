# The help items open the README of the source tree the program was built from.
target_compile_definitions(joblynx PRIVATE JOBLYNX_HELP_FILE="${PROJECT_SOURCE_DIR}/README.md")
