qz_fuzzer(xbexpr_fuzz SOURCES xbexpr_fuzz.cpp LIBS xb_expr)
