tessa_add_gtest(cli_init_alloc_failure_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/init_alloc_failure_test.cpp
  LIBS tessaline_impl)
target_link_options(cli_init_alloc_failure_test PRIVATE "-Wl,--wrap=calloc")
