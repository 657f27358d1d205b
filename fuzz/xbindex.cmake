qz_fuzzer(xbindex_ndx_fuzz SOURCES xbindex_ndx.cpp LIBS xb_index)
qz_fuzzer(xbindex_dbt_fuzz SOURCES xbindex_dbt.cpp LIBS xb_index)
