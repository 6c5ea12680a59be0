tessa_add_gtest(cli_entry_points_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/entry_points_test.cpp
  LIBS tessaline_impl)
