# Stormbay page images from untrusted files: header, records and compression.
qz_fuzzer(stormbay_pages_fuzzer SOURCES stormbay_pages.cpp LIBS sby_engine)
