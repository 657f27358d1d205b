qz_fuzzer(xbindex_ndx_fuzz SOURCES xbindex_ndx.cpp LIBS xb_index)
qz_fuzzer(xbindex_dbt_fuzz SOURCES xbindex_dbt.cpp LIBS xb_index)
# Keys built from the expression an index header stores, over the records of a table.
qz_fuzzer(ndx_keys_fuzz SOURCES ndx_keys.cpp LIBS xb_index)
