# Bad input at every entry point: one table per entry, guard bytes around every field.
tessa_add_gtest(reliability_bad_profile_input_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bad_profile_input_test.cpp
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessaline_impl>")
tessa_add_gtest(reliability_bad_cli_input_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bad_cli_input_test.cpp
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessaline_impl>")
