# The data folder that --data chooses, shared by the program and the data tool.
target_sources(qzapp_data PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DataFolder.cpp)
