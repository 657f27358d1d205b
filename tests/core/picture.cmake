qz_test(picture_tests
    SOURCES PictureTest.cpp
    LIBS qzrun_core
    LABELS engine)
