# Memory: the end-to-end command-line connection and the GUI hook sequence under valgrind
# memcheck. Not in the sanitizer build (the sanitizer runtime and valgrind exclude each other).
find_program(TESSA_VALGRIND valgrind)
find_program(TESSA_XVFB_RUN xvfb-run)
if(TESSA_VALGRIND AND NOT TESSA_SANITIZE AND TARGET tessa_racoon)
  set(supp ${CMAKE_CURRENT_LIST_DIR}/memcheck.supp)
  tessa_test_environment(env reliability_memcheck_cli)
  add_test(NAME reliability_memcheck_cli
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/memcheck.sh cli ${supp}
      $<TARGET_FILE:quillane_cli> $<TARGET_FILE:tessa_racoon>)
  set_tests_properties(reliability_memcheck_cli PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 LABELS memcheck)
  if(TESSA_XVFB_RUN AND TARGET tessa_gui_host_program)
    tessa_test_environment(env reliability_memcheck_gui)
    list(APPEND env "NSS_WRAPPER_DISABLE_DEEPBIND=1")
    tessa_xvfb_run(xvfb)
    add_test(NAME reliability_memcheck_gui
      COMMAND ${xvfb} sh ${CMAKE_CURRENT_LIST_DIR}/memcheck.sh gui ${supp}
        $<TARGET_FILE:tessa_gui_host_program> $<TARGET_FILE:tessapane> $<TARGET_FILE:tessa_racoon>)
    set_tests_properties(reliability_memcheck_gui PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 LABELS "memcheck;gui")
  endif()
endif()
