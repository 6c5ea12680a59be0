# Debian packages of the plug-ins, the profile tool, the documentation and the example script.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessa-nortel-plugins)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Nortel Contivity plug-ins for the quillane VPN client")
set(CPACK_PACKAGE_DESCRIPTION "tessaline (command-line client) and tessapane (GTK+ 2 GUI) let quillane
connect to Nortel Contivity gateways: vendor profiles with an encoded group
password, XAuth credentials, racoon.conf and the vendor exchange with the IKE
daemon's admin port once the tunnel is up. Includes the tessa-profile tool.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tessa developers <tessa-dev@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(TESSA_TARGET_I386)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
include(CPack)
