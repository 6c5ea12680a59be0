tessa_add_gtest(tessa_core_profile_store_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_store_test.cpp ${CMAKE_CURRENT_LIST_DIR}/profile_store_boundary_test.cpp
  LIBS tessa_core_error_sink tessa_core)
