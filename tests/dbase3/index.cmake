qz_test(xb_index_tests
    SOURCES DbtMemoTest.cpp DbtInteropTest.cpp NdxIndexTest.cpp NdxSharedTest.cpp NdxModelTest.cpp NdxInteropTest.cpp
    LIBS xb_index
    LABELS engine)
# The model test again with far more operations and records.
qz_test(xb_index_long_tests
    SOURCES NdxModelTest.cpp
    LIBS xb_index
    LABELS long)
target_compile_definitions(xb_index_long_tests PRIVATE NDX_MODEL_LONG)
