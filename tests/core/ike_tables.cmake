# The command-line plug-in supplies ph1autharray (its row order) and the core's error sink.
tessa_add_gtest(core_ike_tables_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ike_tables_test.cpp
  LIBS tessaline_impl)
