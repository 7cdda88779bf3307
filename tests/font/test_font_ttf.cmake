# The font engine itself in place of its stand-ins, FreeType to compare its
# pixels with, the default fonts, and the coverage tables kivo-fontgen
# renders by default.
get_target_property(kivo_libs ${KIVO_TEST_TARGET} LINK_LIBRARIES)
list(TRANSFORM kivo_libs REPLACE "^kivo_host_stub$" "kivo_overlay_stub")
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
set_property(TARGET ${KIVO_TEST_TARGET} PROPERTY LINK_LIBRARIES
  ${kivo_libs} kivo_font PkgConfig::FREETYPE)
target_include_directories(${KIVO_TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/sdk/font
  ${PROJECT_SOURCE_DIR}/tools/kivo-fontgen)
add_dependencies(${KIVO_TEST_TARGET} kivo_default_fonts)
target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE
  KIVO_TEST_FONT_DIR="${PROJECT_BINARY_DIR}/fonts/default"
  KIVO_TEST_LATIN_TTF="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  KIVO_TEST_CJK_TTF="/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")
# kivo-fontgen's coverage report and its default coverage.
if(CMAKE_CROSSCOMPILING)
  target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE KIVO_TEST_FONTGEN="${KIVO_FONTGEN}")
else()
  add_dependencies(${KIVO_TEST_TARGET} kivo-fontgen)
  target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE KIVO_TEST_FONTGEN="$<TARGET_FILE:kivo-fontgen>")
endif()
