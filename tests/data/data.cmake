qz_test(data_tests
    SOURCES DeclarationsTest.cpp OpenDataFileTest.cpp
    LIBS qzapp_data qzdrv_frame
    LABELS engine)
