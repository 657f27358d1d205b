# The single-instance check talks to the running copy over a local socket.
find_package(Qt6 REQUIRED COMPONENTS Network)
target_link_libraries(qzapp_shell PUBLIC Qt6::Network)
