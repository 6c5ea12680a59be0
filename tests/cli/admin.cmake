# The admin-port client against the daemon stand-in as a process. The one real time-out wait
# (about 30 s) runs in its own entry labelled slow. The plug-in comes in whole: the core needs
# its error sink and tables.
tessa_add_gtest(admin_exchange_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/admin_exchange_test.cpp ${CMAKE_CURRENT_LIST_DIR}/admin_daemon.cpp
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessaline_impl>"
  DEPENDS tessa_racoon
  FILTER "-AdminExchangeSlow.*")

tessa_test_environment(admin_slow_env admin_exchange_slow_test)
add_test(NAME admin_exchange_slow_test COMMAND admin_exchange_test "--gtest_filter=AdminExchangeSlow.*")
set_tests_properties(admin_exchange_slow_test PROPERTIES
  ENVIRONMENT "${admin_slow_env}" TIMEOUT 300 LABELS slow)
