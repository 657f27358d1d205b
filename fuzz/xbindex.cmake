# The index and memo sources are compiled into each target, so that the fuzzer sees their
# coverage.
get_target_property(xbindex_sources xb_index SOURCES)
qz_fuzzer(xbindex_ndx_fuzz SOURCES xbindex_ndx.cpp ${xbindex_sources} LIBS xb_engine xb_expr)
qz_fuzzer(xbindex_dbt_fuzz SOURCES xbindex_dbt.cpp ${xbindex_sources} LIBS xb_engine xb_expr)
