qz_test(dbf_tests
    SOURCES EngineCoreTest.cpp DbfTableTest.cpp DbfInteropTest.cpp DbfSharedTest.cpp
    LIBS xb_engine
    LABELS engine)
