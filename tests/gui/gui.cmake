# GUI tests: real GTK+ 2 widgets on a virtual display (tessa_xvfb_run), with the environment every
# test gets (private home through nss_wrapper).
function(tessa_add_gui_test name)
  cmake_parse_arguments(T "EXPORTS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/gui_test_main.cpp)
  tessa_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tessa_test_support GTest::gtest)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(T_EXPORTS)
    # The plug-in is loaded as the host loads it and finds the host's names in this process.
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  tessa_test_environment(env ${name})
  # nss_wrapper's RTLD_DEEPBIND loading of libc is refused by the sanitizer runtime.
  list(APPEND env "NSS_WRAPPER_DISABLE_DEEPBIND=1")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-homes")
  tessa_xvfb_run(xvfb)
  add_test(NAME ${name} COMMAND ${xvfb} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 LABELS gui)
endfunction()

tessa_add_gui_test(tessapane_module_test EXPORTS
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/module_test.cpp
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessa_gui_host>")
target_compile_definitions(tessapane_module_test PRIVATE TESSA_PANE_PATH="$<TARGET_FILE:tessapane>")
add_dependencies(tessapane_module_test tessapane)

# The plug-in's code linked in, to reach its inner functions and widgets.
foreach(part frames hooks profile_hooks racoon_conf error_dialog)
  tessa_add_gui_test(tessapane_${part}_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${part}_test.cpp
    LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessapane_impl>" tessa_gui_host)
endforeach()

# The stand-in host program with the plug-in and the daemon stand-in, as processes.
if(TARGET tessa_racoon)
  tessa_test_environment(env tessa_gui_host_with_daemon)
  list(APPEND env "NSS_WRAPPER_DISABLE_DEEPBIND=1")
  tessa_xvfb_run(xvfb)
  add_test(NAME tessa_gui_host_with_daemon
    COMMAND ${xvfb} ${CMAKE_CURRENT_SOURCE_DIR}/host_with_daemon.sh
      $<TARGET_FILE:tessa_gui_host_program> $<TARGET_FILE:tessapane> $<TARGET_FILE:tessa_racoon>)
  set_tests_properties(tessa_gui_host_with_daemon PROPERTIES ENVIRONMENT "${env}" TIMEOUT 120 LABELS "gui;e2e")
endif()
