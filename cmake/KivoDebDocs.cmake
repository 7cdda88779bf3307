# The package's documents, under share/doc/libkivo-ui-dev: the README, the
# tutorial with its pictures, the examples, the changelog, the copyright;
# and the programs' manual pages (help2man from their --help where it
# exits 0, hand-written in docs/man/ for the others), gzip -9n as Debian
# wants them.
find_program(KIVO_GZIP gzip REQUIRED)
find_program(KIVO_HELP2MAN help2man)
set(KIVO_DOC_SRC ${PROJECT_SOURCE_DIR})
install(FILES ${KIVO_DOC_SRC}/README.md ${KIVO_DOC_SRC}/CHANGELOG.md ${KIVO_DOC_SRC}/docs/tutorial.md
              ${KIVO_DOC_SRC}/docs/debian/copyright
        DESTINATION ${KIVO_DOC_DIR} COMPONENT dev)
file(GLOB KIVO_README_PICTURES ${KIVO_DOC_SRC}/docs/*.png)
install(FILES ${KIVO_README_PICTURES} DESTINATION ${KIVO_DOC_DIR}/docs COMPONENT dev)
install(DIRECTORY ${KIVO_DOC_SRC}/docs/tutorial/ DESTINATION ${KIVO_DOC_DIR}/tutorial COMPONENT dev)
install(DIRECTORY ${KIVO_DOC_SRC}/examples/ DESTINATION ${KIVO_DOC_DIR}/examples COMPONENT dev)

set(gen ${PROJECT_BINARY_DIR}/deb-docs)
configure_file(${KIVO_DOC_SRC}/docs/debian/changelog.in ${gen}/changelog @ONLY)
set(KIVO_DEB_DOC_OUTPUTS ${gen}/changelog.gz)
add_custom_command(OUTPUT ${gen}/changelog.gz
  COMMAND ${KIVO_GZIP} -9nc ${gen}/changelog > ${gen}/changelog.gz
  DEPENDS ${gen}/changelog VERBATIM)
install(FILES ${gen}/changelog.gz DESTINATION ${KIVO_DOC_DIR} COMPONENT dev)

# name;one-line description, for help2man
set(KIVO_HELP2MAN_PAGES
  "kivo-sim|run an app built on the Kivo UI SDK in the desktop simulator"
  "kivo-launcher|answer the Kivo UI notification socket on a development host"
  "kivo-new|write a new app project on the Kivo UI SDK")
foreach(entry ${KIVO_HELP2MAN_PAGES})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 prog)
  list(GET entry 1 what)
  if(NOT KIVO_HELP2MAN)
    continue()
  endif()
  if(prog STREQUAL "kivo-new")
    set(exe ${PROJECT_BINARY_DIR}/tools/kivo-new/kivo-new)
    set(dep "")
  elseif(TARGET ${prog})
    set(exe $<TARGET_FILE:${prog}>)
    set(dep ${prog})
  else()
    continue()
  endif()
  # Run under its own name, so that the page shows "kivo-sim", not a path.
  file(GENERATE OUTPUT ${gen}/bin/${prog} CONTENT "#!/bin/bash\nexec -a ${prog} ${exe} \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_custom_command(OUTPUT ${gen}/${prog}.1.gz
    COMMAND ${KIVO_HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
            --name=${what} --output=${gen}/${prog}.1 ${gen}/bin/${prog}
    COMMAND ${KIVO_GZIP} -9nf ${gen}/${prog}.1
    DEPENDS ${dep} VERBATIM)
  list(APPEND KIVO_DEB_DOC_OUTPUTS ${gen}/${prog}.1.gz)
endforeach()
foreach(prog kivo-fontgen ppm2png kivo-calibrate)
  if(TARGET ${prog})
    add_custom_command(OUTPUT ${gen}/${prog}.1.gz
      COMMAND ${KIVO_GZIP} -9nc ${KIVO_DOC_SRC}/docs/man/${prog}.1 > ${gen}/${prog}.1.gz
      DEPENDS ${KIVO_DOC_SRC}/docs/man/${prog}.1 VERBATIM)
    list(APPEND KIVO_DEB_DOC_OUTPUTS ${gen}/${prog}.1.gz)
  endif()
endforeach()
add_custom_target(kivo_deb_docs ALL DEPENDS ${KIVO_DEB_DOC_OUTPUTS})
list(FILTER KIVO_DEB_DOC_OUTPUTS INCLUDE REGEX "\\.1\\.gz$")
install(FILES ${KIVO_DEB_DOC_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT dev)
list(APPEND KIVO_INSTALLED_LIBS kivo_deb_docs)
