# The documentation's examples are checked against the programs.
tessa_test_environment(env docs_examples)
add_test(NAME docs_examples
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/check_examples.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(docs_examples PROPERTIES ENVIRONMENT "${env}" LABELS docs)
