# TrueType text: the font engine (in place of its stand-ins) with the default
# TrueType fonts and no atlas, and cairo's FreeType text on the same fonts as
# the peer; GB2312 from kivo-fontgen's coverage tables.
get_target_property(kivo_libs ${KIVO_BENCH_TARGET} LINK_LIBRARIES)
list(TRANSFORM kivo_libs REPLACE "^kivo_host_stub$" "kivo_overlay_stub")
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
set_property(TARGET ${KIVO_BENCH_TARGET} PROPERTY LINK_LIBRARIES
  ${kivo_libs} kivo_font PkgConfig::FREETYPE)
target_include_directories(${KIVO_BENCH_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/tools/kivo-fontgen)
target_compile_definitions(${KIVO_BENCH_TARGET} PRIVATE
  KIVO_BENCH_LATIN_TTF="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  KIVO_BENCH_CJK_TTF="/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")
