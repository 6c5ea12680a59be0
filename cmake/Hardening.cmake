# Hardened by default: the flags Debian builds its packages with (dpkg-buildflags with
# hardening=+all) plus stack-clash and control-flow protection, so that the tests run what ships.
# The package build turns this off and takes the same flags from dpkg-buildflags (debian/rules).
option(TESSA_HARDENING "Build with the hardening flags of the Debian packages" ON)

# Programs are position-independent executables, libraries position-independent code.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# No build path in what the build makes: debug information names the source tree as ".".
# (Assertion texts already name files relative to the project, cmake/TessaCommon.cmake.)
add_compile_options("-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.")
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" binary_dir_inside)
if(NOT binary_dir_inside)
  add_compile_options("-fdebug-prefix-map=${PROJECT_BINARY_DIR}=./build")
endif()

if(NOT TESSA_HARDENING)
  return()
endif()

add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  add_compile_options(-fcf-protection)
endif()

# Fortified calls need optimisation; the sanitizers check those calls themselves and their
# interceptors do not see the fortified variants.
if(NOT TESSA_SANITIZE AND NOT TESSA_FUZZ)
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>")
endif()

add_link_options(-Wl,-z,relro -Wl,-z,now)
