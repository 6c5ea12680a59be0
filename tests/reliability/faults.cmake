# Fault injection: full and read-only file systems (in a private mount namespace), a writer
# killed mid-save, every fault of the daemon stand-in, and allocation failures in init.
add_library(tessa_reliability_support STATIC ${CMAKE_CURRENT_LIST_DIR}/mounts.cpp)
tessa_warnings(tessa_reliability_support)
target_include_directories(tessa_reliability_support PUBLIC ${PROJECT_SOURCE_DIR})

# tessa_add_private_mounts_gtest(NAME SOURCES ... [LABELS ...]): the test runs under
# private_mounts.sh, so it may mount inside its own namespace.
function(tessa_add_private_mounts_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LABELS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  tessa_warnings(${name})
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessaline_impl>"
    tessa_reliability_support tessa_test_support GTest::gtest GTest::gtest_main)
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  tessa_test_environment(env ${name})
  add_test(NAME ${name} COMMAND sh ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/private_mounts.sh $<TARGET_FILE:${name}>)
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
