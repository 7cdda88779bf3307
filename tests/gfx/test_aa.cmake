# The anti-aliased edges are compared with cairo's where it is installed
# (scripts/bootstrap's base lane); a build without it skips that comparison.
pkg_check_modules(KIVO_TEST_CAIRO QUIET IMPORTED_TARGET cairo)
if(KIVO_TEST_CAIRO_FOUND)
  target_link_libraries(${KIVO_TEST_TARGET} PRIVATE PkgConfig::KIVO_TEST_CAIRO)
  target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE KIVO_TEST_HAVE_CAIRO)
endif()
