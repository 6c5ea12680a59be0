tessa_add_gtest(cli_privdata_script_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/privdata_script_test.cpp
  LIBS tessaline_impl)
tessa_add_gtest(cli_privdata_profile_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/privdata_profile_test.cpp
  LIBS tessaline_impl)
tessa_add_gtest(cli_password_tty_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/password_tty_test.cpp
  LIBS tessaline_impl)
tessa_add_gtest(cli_create_profile_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/create_profile_test.cpp
  LIBS tessaline_impl)
