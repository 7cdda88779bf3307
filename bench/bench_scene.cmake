# Scene: the font engine (in place of its stand-ins) with the default font
# set, so that text costs what it costs on the device, and hello's pages.
get_target_property(kivo_libs ${KIVO_BENCH_TARGET} LINK_LIBRARIES)
list(TRANSFORM kivo_libs REPLACE "^kivo_host_stub$" "kivo_overlay_stub")
set_property(TARGET ${KIVO_BENCH_TARGET} PROPERTY LINK_LIBRARIES ${kivo_libs} kivo_font)
add_dependencies(${KIVO_BENCH_TARGET} kivo_default_fonts)
target_compile_definitions(${KIVO_BENCH_TARGET} PRIVATE
  KIVO_BENCH_FONT_DIR="${PROJECT_BINARY_DIR}/fonts/default")
