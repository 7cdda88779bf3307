# Install rules, the CMake package (kivo::ui, kivo::host), the pkg-config
# files and the Debian package of the SDK (libkivo-ui-dev).
#
#   include/kivo/kivo_ui.h
#   lib/<multiarch>/libkivo_ui.a      the SDK
#   lib/<multiarch>/libkivo_font.a    the font engine
#   lib/<multiarch>/libkivo_ui_host.a, libkivo_ui_host_overlay.a
#                                     host stand-ins: font engine and
#                                     overlay hooks, overlay hooks alone
#   lib/<multiarch>/libkivo_sim.a, libkivo_sim_main.a, libkivo_host_twin.a
#                                     the simulator around an app's entry
#   lib/<multiarch>/pkgconfig/        kivo.pc (the default link), kivo_ui.pc,
#                                     kivo_font.pc, kivo_ui_host.pc,
#                                     kivo_ui_host_overlay.pc, kivo-sim.pc
#   lib/<multiarch>/cmake/kivo_ui/    package config, targets, version file,
#                                     kivo_add_sim() (KivoSim.cmake)
#   lib/<multiarch>/cmake/kivo/       find_package(kivo): the same package
#   share/kivo/fonts/default/         the default font set (font.png, font.idx)
#   share/kivo/sim/                   the simulator's entry sources
#   bin/                              the developer programs
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KIVO_UI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kivo_ui)
# The documents go where Debian puts a package's: share/doc/<package>.
set(KIVO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libkivo-ui-dev)
# Who the Debian package names as its maintainer (its Maintainer field and
# changelog): -DKIVO_DEB_MAINTAINER="Name <address>", else Debian's
# DEBFULLNAME and DEBEMAIL from the environment, else the team's address.
set(KIVO_DEB_MAINTAINER "" CACHE STRING "The Debian package's maintainer, Name <address>")
if(NOT KIVO_DEB_MAINTAINER)
  if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(KIVO_DEB_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(KIVO_DEB_MAINTAINER "Kivo UI SDK team <sdk@kivo-ui.dev>")
  endif()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/sdk/include/kivo_ui.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kivo COMPONENT dev)
set(KIVO_INSTALLED_LIBS kivo_ui kivo_font kivo_ui_host_lib kivo_ui_host
    kivo_ui_host_overlay_lib kivo_ui_host_overlay kivo_default)
if(TARGET kivo_sim_core)
  list(APPEND KIVO_INSTALLED_LIBS kivo_host_twin kivo_sim_core kivo_sim_main)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/kivo-sim/entry_named.cpp
                ${PROJECT_SOURCE_DIR}/tools/kivo-sim/entry_wrap_main.cpp
                ${PROJECT_SOURCE_DIR}/tools/kivo-sim/sim.h
          DESTINATION ${CMAKE_INSTALL_DATADIR}/kivo/sim COMPONENT dev)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/KivoSim.cmake DESTINATION ${KIVO_UI_CMAKE_DIR} COMPONENT dev)
endif()
install(TARGETS ${KIVO_INSTALLED_LIBS} EXPORT kivo_ui_targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
if(TARGET kivo_default_fonts)
  install(FILES ${PROJECT_BINARY_DIR}/fonts/default/font.png ${PROJECT_BINARY_DIR}/fonts/default/font.idx
          DESTINATION ${CMAKE_INSTALL_DATADIR}/kivo/fonts/default COMPONENT dev)
endif()
install(EXPORT kivo_ui_targets NAMESPACE kivo:: FILE kivo_uiTargets.cmake
        DESTINATION ${KIVO_UI_CMAKE_DIR} COMPONENT dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kivo_uiConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kivo_uiConfig.cmake INSTALL_DESTINATION ${KIVO_UI_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_DATADIR)
# 0.x releases keep the same major number, so an app asking for 0.1 accepts
# any 0.y >= 0.1; the version file also refuses a build for another pointer
# size (an armhf SDK for an arm64 app).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kivo_uiConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kivo_uiConfig.cmake ${PROJECT_BINARY_DIR}/kivo_uiConfigVersion.cmake
        DESTINATION ${KIVO_UI_CMAKE_DIR} COMPONENT dev)
# find_package(kivo): the targets are kivo::*, so the package answers to
# that name too, forwarding to kivo_ui with the same version check.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kivoConfig.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kivo COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/kivo_uiConfigVersion.cmake RENAME kivoConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kivo COMPONENT dev)

# The .pc files are written at install time, when the prefix is known for
# certain (cmake --install --prefix, or /usr in the Debian package).
set(KIVO_PCS kivo kivo_ui kivo_font kivo_ui_host kivo_ui_host_overlay)
if(TARGET kivo_sim_core)
  list(APPEND KIVO_PCS kivo-sim)
endif()
foreach(pc ${KIVO_PCS})
  install(CODE "
    set(KIVO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(KIVO_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(KIVO_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(KIVO_PC_VERSION \"${PROJECT_VERSION}\")
    set(KIVO_PC_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
    set(KIVO_PC_REQUIRES_PRIVATE \"${KIVO_PC_REQUIRES_PRIVATE}\")
    set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/${pc}.pc\")
    message(STATUS \"Installing: \${pc}\")
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in\" \"\${pc}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")" COMPONENT dev)
endforeach()

# The developer programs that exist in this tree.
foreach(program kivo-launcher ppm2png kivo-fontgen kivo-sim kivo-calibrate)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)
    list(APPEND KIVO_INSTALLED_LIBS ${program})
  endif()
endforeach()

install(PROGRAMS ${PROJECT_BINARY_DIR}/tools/kivo-new/kivo-new DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/cmake/toolchains/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kivo/toolchains
        COMPONENT dev)

# The API reference, built and installed when KIVO_UI_BUILD_DOCS is on (the
# deb preset; it needs doxygen, which the deb lane brings). Elsewhere
# `make docs` builds it into build/docs without failing every build on a
# comment doxygen warns about.
option(KIVO_UI_BUILD_DOCS "Build and install the API reference (doxygen)" OFF)
if(KIVO_UI_BUILD_DOCS)
  find_program(KIVO_DOXYGEN doxygen REQUIRED)
  file(GLOB KIVO_REF_PICTURES ${PROJECT_SOURCE_DIR}/tests/ref/*.png)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/docs/html/index.html
    COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR} -DOUT=${PROJECT_BINARY_DIR}/docs
            -P ${CMAKE_CURRENT_LIST_DIR}/KivoDocs.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/sdk/include/kivo_ui.h ${PROJECT_SOURCE_DIR}/tests/ref/ref_images.cpp
            ${KIVO_REF_PICTURES} ${CMAKE_CURRENT_LIST_DIR}/KivoDocs.cmake
            ${PROJECT_SOURCE_DIR}/docs/api/Doxyfile.in ${PROJECT_SOURCE_DIR}/docs/api/header-filter.awk
    COMMENT "API reference" VERBATIM)
  add_custom_target(kivo_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/docs/html/index.html)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html/ DESTINATION ${KIVO_DOC_DIR}/html COMPONENT dev)
  list(APPEND KIVO_INSTALLED_LIBS kivo_docs)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/KivoDebDocs.cmake)

# What `make install` builds first: only what is installed, not the tests.
add_custom_target(kivo_installed)
add_dependencies(kivo_installed ${KIVO_INSTALLED_LIBS})
if(TARGET kivo_default_fonts)
  add_dependencies(kivo_installed kivo_default_fonts)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/KivoPackage.cmake)
