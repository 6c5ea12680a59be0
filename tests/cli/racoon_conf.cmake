tessa_add_gtest(cli_racoon_conf_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/racoon_conf_test.cpp
  LIBS tessaline_impl)
