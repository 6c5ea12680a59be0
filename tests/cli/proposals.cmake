tessa_add_gtest(cli_proposals_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/proposals_test.cpp
  LIBS tessaline_impl)
