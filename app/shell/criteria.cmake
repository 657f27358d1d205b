# The command line takes the report criteria as options.
target_link_libraries(qzapp_shell PUBLIC qzapp_criteria)
