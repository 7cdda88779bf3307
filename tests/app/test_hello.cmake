# The hello executable, run by the test.
add_dependencies(${KIVO_TEST_TARGET} hello)
target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE KIVO_HELLO="$<TARGET_FILE:hello>")
# hello draws with the font engine and the default font set, so the
# reference widgets drawn in the test process must too.
get_target_property(kivo_libs ${KIVO_TEST_TARGET} LINK_LIBRARIES)
list(TRANSFORM kivo_libs REPLACE "^kivo_host_stub$" "kivo_overlay_stub")
set_property(TARGET ${KIVO_TEST_TARGET} PROPERTY LINK_LIBRARIES ${kivo_libs} kivo_font)
add_dependencies(${KIVO_TEST_TARGET} kivo_default_fonts)
target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE
  KIVO_TEST_FONT_DIR="${PROJECT_BINARY_DIR}/fonts/default")
