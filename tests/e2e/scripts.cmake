# The project's scripts as a person runs them: the set-up profiles against a stand-in package
# manager.
foreach(part setup_profiles)
  tessa_test_environment(env e2e_${part})
  add_test(NAME e2e_${part} COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/${part}.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(e2e_${part} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 120 LABELS e2e)
endforeach()
