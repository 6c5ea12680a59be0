# Fault injection: full and read-only file systems (in a private mount namespace), a writer
# killed mid-save, and every fault of the daemon stand-in. (Allocation failures in init: tests/cli.)
add_library(tessa_reliability_support STATIC ${CMAKE_CURRENT_LIST_DIR}/mounts.cpp)
tessa_warnings(tessa_reliability_support)
target_include_directories(tessa_reliability_support PUBLIC ${PROJECT_SOURCE_DIR})

# tessa_add_private_mounts_gtest(NAME [TARGET exe] SOURCES ... [FILTER pattern] [LABELS ...]): the
# test runs under private_mounts.sh, so it may mount inside its own namespace. Several tests may
# share one executable through TARGET.
function(tessa_add_private_mounts_gtest name)
  cmake_parse_arguments(T "" "TARGET;FILTER" "SOURCES;LABELS;DEPENDS" ${ARGN})
  if(NOT T_TARGET)
    set(T_TARGET ${name})
  endif()
  if(NOT TARGET ${T_TARGET})
    add_executable(${T_TARGET} ${T_SOURCES})
    tessa_warnings(${T_TARGET})
    target_link_libraries(${T_TARGET} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessaline_impl>"
      tessa_reliability_support tessa_test_support GTest::gtest GTest::gtest_main)
    if(T_DEPENDS)
      add_dependencies(${T_TARGET} ${T_DEPENDS})
    endif()
  endif()
  set(args)
  if(T_FILTER)
    set(args "--gtest_filter=${T_FILTER}")
  endif()
  tessa_test_environment(env ${name})
  add_test(NAME ${name}
    COMMAND sh ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/private_mounts.sh $<TARGET_FILE:${T_TARGET}> ${args})
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-homes")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

tessa_add_private_mounts_gtest(reliability_full_fs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/full_fs_test.cpp)

tessa_add_gtest(reliability_killed_writer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/killed_writer_test.cpp
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessaline_impl>")

# Both tests run the exchanges side by side; the one whose peers never complete a reply waits out
# the real deadline once (about 30 s) and is labelled slow.
tessa_add_private_mounts_gtest(reliability_admin_faults_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/admin_faults_test.cpp ${PROJECT_SOURCE_DIR}/tests/cli/admin_daemon.cpp
  DEPENDS tessa_racoon FILTER "-*never_complete*")
tessa_add_private_mounts_gtest(reliability_admin_faults_slow_test TARGET reliability_admin_faults_test
  FILTER "*never_complete*" LABELS slow)

