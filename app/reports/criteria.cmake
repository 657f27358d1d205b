# The report criteria need no screen: the merge process and the command line share them.
add_library(qzapp_criteria STATIC ${CMAKE_CURRENT_LIST_DIR}/Criteria.cpp ${CMAKE_CURRENT_LIST_DIR}/Criteria.h)
set_target_properties(qzapp_criteria PROPERTIES POSITION_INDEPENDENT_CODE ON)
