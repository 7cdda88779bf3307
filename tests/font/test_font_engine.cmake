# The font engine itself in place of its stand-ins, FreeType to compare its
# pixels with, the default font set, and a digits-only monospaced pair (one
# tier, one size) for the multi-font and tier cases.
get_target_property(kivo_libs ${KIVO_TEST_TARGET} LINK_LIBRARIES)
list(TRANSFORM kivo_libs REPLACE "^kivo_host_stub$" "kivo_overlay_stub")
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
set_property(TARGET ${KIVO_TEST_TARGET} PROPERTY LINK_LIBRARIES
  ${kivo_libs} kivo_font PkgConfig::FREETYPE)
target_include_directories(${KIVO_TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/sdk/font)
target_include_directories(${KIVO_TEST_TARGET} SYSTEM PRIVATE ${STB_INCLUDE_DIRS})

# A cross build renders with the build machine's kivo-fontgen, as the default set.
if(CMAKE_CROSSCOMPILING)
  set(kivo_test_fontgen ${KIVO_FONTGEN})
else()
  set(kivo_test_fontgen kivo-fontgen)
endif()
set(kivo_mono ${CMAKE_CURRENT_BINARY_DIR}/fonts/mono)
add_custom_command(OUTPUT ${kivo_mono}.png ${kivo_mono}.idx
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fonts
  COMMAND ${kivo_test_fontgen} -o ${kivo_mono} --font /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
          --range 30-39 --sizes 20 --tiers 100
  DEPENDS ${kivo_test_fontgen} VERBATIM)
add_custom_target(kivo_test_fonts DEPENDS ${kivo_mono}.png ${kivo_mono}.idx)
add_dependencies(${KIVO_TEST_TARGET} kivo_default_fonts kivo_test_fonts)
target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE
  KIVO_TEST_FONT_DIR="${PROJECT_BINARY_DIR}/fonts/default"
  KIVO_TEST_MONO="${kivo_mono}"
  KIVO_TEST_APP_DIR="${PROJECT_SOURCE_DIR}/app"
  KIVO_TEST_LATIN_TTF="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  KIVO_TEST_CJK_TTF="/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")
