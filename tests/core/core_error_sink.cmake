# show_error_message for core tests that reach the profile store: records the texts.
if(NOT TARGET tessa_core_error_sink)
  add_library(tessa_core_error_sink STATIC ${CMAKE_CURRENT_LIST_DIR}/error_sink_stub.cpp)
  tessa_warnings(tessa_core_error_sink)
  target_include_directories(tessa_core_error_sink PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(tessa_core_error_sink PUBLIC tessa_core)
endif()
