qz_test(sby_format_tests
    SOURCES DefinitionFormatTest.cpp DynamicKeyTextFormatTest.cpp KeyEncodingTest.cpp
            RecordCharsetFormatTest.cpp RecordKeysFormatTest.cpp TableDefFormatTest.cpp
    LIBS sby_format
    LABELS engine)
