# Encoding and decoding Stormbay pages, beside memcpy of the same bytes.
add_executable(stormbay_pages_bench ${CMAKE_CURRENT_LIST_DIR}/stormbay_pages.cpp)
target_link_libraries(stormbay_pages_bench PRIVATE sby_engine)
