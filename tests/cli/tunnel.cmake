tessa_add_gtest(tunnel_up_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tunnel_up_test.cpp ${CMAKE_CURRENT_LIST_DIR}/admin_daemon.cpp
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessaline_impl>"
  DEPENDS tessa_racoon)
