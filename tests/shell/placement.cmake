qz_test(placement_tests
    SOURCES WindowPlacementTest.cpp
    LIBS qzapp_shell
    LABELS window)
