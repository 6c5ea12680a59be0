tessa_add_gtest(norteladmin_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/norteladmin_test.cpp
  LIBS tessa_core)
