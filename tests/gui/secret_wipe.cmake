# The wipe of the plug-in's clear-password buffers, seen from inside: the wipe function and the two
# calls that hand such a buffer on are wrapped at link time, so the test sees which buffer went
# where and which bytes were wiped.
tessa_add_gui_test(tessapane_secret_wipe_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/secret_wipe_test.cpp
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessapane_impl>" tessa_gui_host)
target_link_options(tessapane_secret_wipe_test PRIVATE
  "-Wl,--wrap=OPENSSL_cleanse"
  "-Wl,--wrap=nortel_gui_set_pm_grouppassword"
  "-Wl,--wrap=build_privdata_block")
