# The Stormbay page layer: page format, compression, enciphering, cache and slots.
set(sby_pages_tests PageCodecTest.cpp CipherTest.cpp PhysicalFileTest.cpp SlotAllocatorTest.cpp)
qz_test(stormbay_pages_tests SOURCES ${sby_pages_tests} LIBS sby_engine LABELS engine)
# The same random slot test, much longer.
qz_test(stormbay_pages_soak SOURCES SlotAllocatorTest.cpp LIBS sby_engine LABELS long)
target_compile_definitions(stormbay_pages_soak PRIVATE SBY_SOAK_LONG=1)
