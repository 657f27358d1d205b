# The batch close of 100,000 work orders through its progress window, beside a plain loop that
# reads and rewrites the same records: run batch_close_bench [orders] in a scratch folder.
if(TARGET qzapp_batch)
    add_executable(batch_close_bench ${CMAKE_CURRENT_LIST_DIR}/batch_close.cpp)
    target_link_libraries(batch_close_bench PRIVATE qzapp_batch)
endif()
