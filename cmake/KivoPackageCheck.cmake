# Read by cpack before it builds the package. Without dpkg-shlibdeps CPack
# only warns and writes Depends that lack the programs' libraries (SDL2,
# FreeType): refuse instead.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  find_program(KIVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT KIVO_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps is not installed (scripts/bootstrap deb installs dpkg-dev)")
  endif()
endif()
