qz_test(placement_tests
    SOURCES WindowPlacementTest.cpp
    LIBS qzapp_procedures
    LABELS window)
