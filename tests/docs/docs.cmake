# The documentation's examples are checked against the programs.
tessa_test_environment(env docs_examples)
add_test(NAME docs_examples
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/check_examples.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(docs_examples PROPERTIES ENVIRONMENT "${env}" LABELS docs)

# The commands the documentation shows exist: tessa-profile's commands and options, the stand-ins'
# options, build settings, presets and scripts.
tessa_test_environment(commands_env docs_commands)
add_test(NAME docs_commands
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/check_commands.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(docs_commands PROPERTIES ENVIRONMENT "${commands_env}" LABELS docs)

# Links between the documents resolve, anchors included.
add_test(NAME docs_links COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/check_links.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(docs_links PROPERTIES LABELS docs)
