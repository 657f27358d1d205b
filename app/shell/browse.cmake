# The procedures the menu starts live in the browse library (and the forms it calls).
target_link_libraries(qzapp_shell PUBLIC qzapp_browse)
