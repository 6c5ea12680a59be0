tessa_add_gtest(cli_exports_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exports_test.cpp
  DEPENDS tessaline)
target_compile_definitions(cli_exports_test PRIVATE TESSALINE_PATH="$<TARGET_FILE:tessaline>")
