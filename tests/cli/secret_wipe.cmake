# The wipe of the buffers that held a password, seen from inside: the wipe function is wrapped at
# link time, so the test sees what each wipe held.
tessa_add_gtest(cli_secret_wipe_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/secret_wipe_test.cpp
  LIBS tessaline_impl)
target_link_options(cli_secret_wipe_test PRIVATE "-Wl,--wrap=OPENSSL_cleanse")
# The test derives the codec's key schedule itself, from the deprecated primitives the format is defined by.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/secret_wipe_test.cpp PROPERTIES COMPILE_OPTIONS "-Wno-deprecated-declarations")
