qz_test(core_tests
    SOURCES FileIoTest.cpp DateTimeTest.cpp TextTest.cpp RuntimeTest.cpp LittleEndianTest.cpp
    LIBS qzrun_core
    LABELS engine)
