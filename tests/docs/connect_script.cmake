# The example connect script: its usage text and dry runs as documented, and --apply for real in a
# private network and mount namespace (as root; skipped otherwise).
tessa_test_environment(env docs_connect_script)
add_test(NAME docs_connect_script
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/check_connect_script.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(docs_connect_script PROPERTIES ENVIRONMENT "${env}" LABELS docs)

tessa_test_environment(env docs_connect_script_apply)
add_test(NAME docs_connect_script_apply
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/connect_script_apply.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(docs_connect_script_apply PROPERTIES
  ENVIRONMENT "${env}" LABELS docs SKIP_RETURN_CODE 77 TIMEOUT 120)
