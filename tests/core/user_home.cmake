tessa_add_gtest(tessa_core_user_home_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/user_home_test.cpp
  LIBS tessa_core_error_sink tessa_core)
