# Warnings for our own code; third-party headers come in as system headers.
function(tessa_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wformat=2 -Wshadow)
endfunction()

# Assertion reports name the source file relative to the project ("gui/connection.cpp"), not by
# the path of the machine that built it.
add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")

# A 32-bit build takes 64-bit file offsets, inode numbers and time_t from the C library, so that
# readdir and stat work on NFS, XFS and overlay homes and time() goes on after January 2038. No
# record the host shares holds one of those types (the layouts are asserted in cli/ and gui/).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
endif()

# The names a 32-bit build (64-bit file offsets and time_t) links instead of these C library functions.
set(TESSA_LIBC_64_BIT_FORMS open=open64 openat=openat64 readdir=readdir64 ftruncate=ftruncate64
  lseek=lseek64 fstat=__fstat64_time64 fstatat=__fstatat64_time64 stat=__stat64_time64
  lstat=__lstat64_time64 fcntl=__fcntl_time64 time=__time64 clock_gettime=__clock_gettime64)

# tessa_wrap_at_link(TARGET FUNCTION...): the target's calls to each function go to its wrapper,
# under the name this build links the function by; the wrappers take that name through
# tests/support/libc_symbol.h.
function(tessa_wrap_at_link target)
  foreach(function ${ARGN})
    set(linked ${function})
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      foreach(form ${TESSA_LIBC_64_BIT_FORMS})
        if(form MATCHES "^${function}=(.+)$")
          set(linked ${CMAKE_MATCH_1})
        endif()
      endforeach()
    endif()
    target_link_options(${target} PRIVATE "-Wl,--wrap=${linked}")
    target_compile_definitions(${target} PRIVATE "TESSA_LIBC_${function}=\"${linked}\"")
  endforeach()
endfunction()

if(TESSA_COVERAGE)
  add_compile_options(--coverage)
  add_link_options(--coverage)
endif()

if(TESSA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Environment every test runs in: a private home through nss_wrapper, never the real one.
# Each test gets its own passwd file, which tests/support/temp_home.h writes.
function(tessa_test_environment out name)
  set(dir "${CMAKE_BINARY_DIR}/test-homes")
  set(env
    "LD_PRELOAD=libnss_wrapper.so"
    # The sanitizer runtime refuses libraries loaded with RTLD_DEEPBIND.
    "NSS_WRAPPER_DISABLE_DEEPBIND=1"
    "NSS_WRAPPER_PASSWD=${dir}/${name}.passwd"
    "NSS_WRAPPER_GROUP=${dir}/${name}.group"
    "TESSA_TEST_HOMES=${dir}"
    "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  set(${out} "${env}" PARENT_SCOPE)
endfunction()

# tessa_add_gtest(NAME SOURCES ... LIBS ... [LABELS ...] [FILTER pattern])
function(tessa_add_gtest name)
  cmake_parse_arguments(T "" "FILTER" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
  if(NOT TARGET ${name})
    add_executable(${name} ${T_SOURCES})
    tessa_warnings(${name})
    target_link_libraries(${name} PRIVATE ${T_LIBS} tessa_test_support GTest::gtest GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    if(T_DEPENDS)
      add_dependencies(${name} ${T_DEPENDS})
    endif()
  endif()
  set(test_name ${name})
  set(args)
  if(T_FILTER)
    set(args "--gtest_filter=${T_FILTER}")
  endif()
  tessa_test_environment(env ${test_name})
  add_test(NAME ${test_name} COMMAND ${name} ${args})
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-homes")
  set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${test_name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# The command that runs a test on a virtual display. Each test starts its search for a free
# display number at a number of its own: tests started at the same moment would otherwise pick
# the same display and one of their X servers would fail to start.
function(tessa_xvfb_run out)
  get_property(number GLOBAL PROPERTY TESSA_XVFB_NEXT_DISPLAY)
  if(NOT number)
    set(number 100)
  endif()
  math(EXPR next "${number} + 4")
  set_property(GLOBAL PROPERTY TESSA_XVFB_NEXT_DISPLAY ${next})
  set(${out} xvfb-run -a -n ${number} PARENT_SCOPE)
endfunction()
