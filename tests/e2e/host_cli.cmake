# quillane-cli run as a process: scripted input, profiles, a whole connection, and the demo.
add_library(tessa_e2e_support STATIC e2e_support.cpp)
tessa_warnings(tessa_e2e_support)
target_link_libraries(tessa_e2e_support PUBLIC tessa_test_support ${CMAKE_DL_LIBS})
target_include_directories(tessa_e2e_support PUBLIC
  $<TARGET_PROPERTY:tessa_core,INTERFACE_INCLUDE_DIRECTORIES>)
set(tessa_racoon_path "")
set(tessa_e2e_programs quillane_cli tessaline)
if(TARGET tessa_racoon)
  set(tessa_racoon_path "$<TARGET_FILE:tessa_racoon>")
  list(APPEND tessa_e2e_programs tessa_racoon)
endif()
target_compile_definitions(tessa_e2e_support PUBLIC
  TESSA_QUILLANE_CLI="$<TARGET_FILE:quillane_cli>"
  TESSA_PLUGIN="$<TARGET_FILE:tessaline>"
  TESSA_RACOON="${tessa_racoon_path}")

foreach(part cli_scripted cli_profiles cli_connection demo)
  tessa_add_gtest(e2e_${part} SOURCES ${part}_test.cpp LIBS tessa_e2e_support
    DEPENDS ${tessa_e2e_programs} LABELS e2e)
endforeach()
