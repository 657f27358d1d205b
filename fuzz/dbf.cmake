qz_fuzzer(dbf_fuzzer SOURCES dbf_open.cpp LIBS xb_engine)
