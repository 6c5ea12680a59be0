tessa_add_gtest(tessa_core_privdata_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/privdata_test.cpp
  LIBS tessa_core)
