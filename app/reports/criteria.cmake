# The report criteria need no screen: the merge process and the command line share them.
add_library(qzapp_criteria STATIC ${CMAKE_CURRENT_LIST_DIR}/Criteria.cpp ${CMAKE_CURRENT_LIST_DIR}/Criteria.h
    ${CMAKE_CURRENT_LIST_DIR}/CriteriaOptions.cpp ${CMAKE_CURRENT_LIST_DIR}/CriteriaOptions.h)
target_link_libraries(qzapp_criteria PUBLIC qzrun_core)
set_target_properties(qzapp_criteria PROPERTIES POSITION_INDEPENDENT_CODE ON)
