# The font engine in place of its stand-ins, with every allocation it makes
# going through the test's wrappers (link-time --wrap), so that the test can
# fail the N-th one.
get_target_property(kivo_libs ${KIVO_TEST_TARGET} LINK_LIBRARIES)
list(TRANSFORM kivo_libs REPLACE "^kivo_host_stub$" "kivo_overlay_stub")
set_property(TARGET ${KIVO_TEST_TARGET} PROPERTY LINK_LIBRARIES ${kivo_libs} kivo_font)
target_link_options(${KIVO_TEST_TARGET} PRIVATE
  -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=free)
add_dependencies(${KIVO_TEST_TARGET} kivo_default_fonts kivo_test_fonts)
target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE
  KIVO_TEST_FONT_DIR="${PROJECT_BINARY_DIR}/fonts/default"
  KIVO_TEST_MONO="${CMAKE_CURRENT_BINARY_DIR}/fonts/mono")
