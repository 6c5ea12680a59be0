# The project's scripts and the GUI stand-in as a person runs them: the set-up profiles against a
# stand-in package manager, scripts/gui's display check, its clean-up on Ctrl-C, TERM and HUP, and
# scripted GUI runs that never wait for a click.
foreach(part setup_profiles gui_needs_display)
  tessa_test_environment(env e2e_${part})
  add_test(NAME e2e_${part} COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/${part}.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(e2e_${part} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 120 LABELS e2e)
endforeach()

if(TARGET tessa_gui_host_program AND TARGET tessa_racoon)
  tessa_test_environment(env e2e_gui_click_through_signals)
  list(APPEND env "NSS_WRAPPER_DISABLE_DEEPBIND=1")
  tessa_xvfb_run(xvfb)
  add_test(NAME e2e_gui_click_through_signals
    COMMAND ${xvfb} sh ${CMAKE_CURRENT_SOURCE_DIR}/click_through_signals.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  set_tests_properties(e2e_gui_click_through_signals PROPERTIES
    ENVIRONMENT "${env}" TIMEOUT 300 LABELS "gui;e2e")

  tessa_test_environment(env e2e_gui_host_no_click)
  list(APPEND env "NSS_WRAPPER_DISABLE_DEEPBIND=1")
  tessa_xvfb_run(xvfb)
  add_test(NAME e2e_gui_host_no_click
    COMMAND ${xvfb} sh ${CMAKE_CURRENT_SOURCE_DIR}/gui_host_no_click.sh
      $<TARGET_FILE:tessa_gui_host_program> $<TARGET_FILE:tessapane>)
  set_tests_properties(e2e_gui_host_no_click PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 LABELS "gui;e2e")
endif()
