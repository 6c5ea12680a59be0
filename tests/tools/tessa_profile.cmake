# tessa-profile, run as a process against a temporary home; the profiles it writes are read back
# through the built command-line plug-in.
tessa_add_gtest(tessa_profile_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tool_runner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tessa_profile_workflow_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tessa_profile_refusal_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tessa_profile_check_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tessa_profile_limits_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tessa_profile_directory_test.cpp
  LIBS util ${CMAKE_DL_LIBS}
  DEPENDS tessa-profile tessaline)
target_compile_definitions(tessa_profile_test PRIVATE
  TESSA_PROFILE_TOOL="$<TARGET_FILE:tessa-profile>"
  TESSALINE_PLUGIN="$<TARGET_FILE:tessaline>"
  TESSA_TEST_KEY_PHRASE="${TESSA_KEY_PHRASE}")
