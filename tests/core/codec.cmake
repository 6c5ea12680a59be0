tessa_add_gtest(tessa_core_codec_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_test.cpp
  LIBS tessa_core)
# The test computes DES itself from the same deprecated primitives the format is defined by.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/codec_test.cpp PROPERTIES COMPILE_OPTIONS "-Wno-deprecated-declarations")
