# The Debian package of the SDK for the development host: `make deb`, then
# `apt-get install ./libkivo-ui-dev_<version>_<arch>.deb`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME libkivo-ui-dev)
set(CPACK_PACKAGE_VENDOR "Kivo UI SDK team")
# The Maintainer field (KIVO_DEB_MAINTAINER, cmake/KivoInstall.cmake).
set(CPACK_PACKAGE_CONTACT "${KIVO_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KIVO_DEB_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kivo UI SDK: static library, header and host tools")
set(CPACK_PACKAGE_DESCRIPTION
  "The touchscreen UI SDK for the 480 x 720 portrait device as a static library\n\
with its C header, the host stand-ins for the device's font engine and\n\
overlay hooks, CMake and pkg-config files, and the developer programs.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Programs and archives without their debug sections; no debug package.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Building against the archives needs the C and C++ runtimes' development
# files; the programs' own run-time needs come from dpkg-shlibdeps.
# The font engine renders with FreeType, and its default fonts are Debian's.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6-dev, libstdc++-12-dev | libstdc++-dev, libgooglepinyin0-dev, libdrm-dev, \
libfreetype-dev, libsdl2-dev, fonts-dejavu-core, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "g++, cmake (>= 3.25), pkg-config")
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps cannot read the target's libraries from here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, libc6, libstdc++6, libgcc-s1")
  if(KIVO_DEB_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KIVO_DEB_ARCH})
  endif()
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/deb)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/KivoPackageCheck.cmake)
include(CPack)
