# The API reference into OUT/html (make docs: build/docs/html):
#   cmake -DSRC=<checkout> -DOUT=<dir> -P cmake/KivoDocs.cmake
# Writes the widget gallery page from the reference pictures' scenes, runs
# doxygen and fails on any warning (listed from OUT/warnings.log).
cmake_minimum_required(VERSION 3.25)
find_program(DOXYGEN doxygen)
if(NOT DOXYGEN)
  message(FATAL_ERROR "docs: doxygen not found (scripts/bootstrap docs installs it)")
endif()
file(MAKE_DIRECTORY ${OUT})
file(STRINGS ${SRC}/sdk/include/kivo_ui.h v REGEX "^#define KIVO_UI_VERSION_(MAJOR|MINOR|PATCH) ")
string(REGEX REPLACE "[^;]* ([0-9]+)(;|$)" "\\1." KIVO_VERSION "${v}")
string(REGEX REPLACE "\\.$" "" KIVO_VERSION "${KIVO_VERSION}")

# The gallery: each reference scene's picture with the calls that draw it
# (tests/ref/ref_images.cpp, one function per scene).
file(READ ${SRC}/tests/ref/ref_images.cpp ref)
set(page "/** @page gallery Widget gallery\n\nEach picture is a reference picture of the test suite \
(`tests/ref/`, compared on every run), drawn by the calls below it: the 480 x 720 screen in the \
default style's light mode (`kivo_theme_set`).\n")
foreach(item "controls;controls_default_light;Buttons, switches, sliders, check boxes, radio buttons, text fields"
             "containers;containers_default_light;App bar, tabs, card, divider, badges, progress, FAB, navigation bar"
             "lists;lists_default_light;List, lazy column and row, list view"
             "dialog;dialog_default_light;A list dialog over the home page"
             "sheet;sheet_default_light;A bottom sheet"
             "keyboard;keyboard_default_light;The on-screen keyboard (kivo_ui_text_input)"
             "chinese;chinese_32bpp;Chinese text from 12 to 96 px, a wrapped box with an ellipsis"
             "primitives;primitives_32bpp;Drawing primitives and text")
  list(GET item 0 scene)
  list(GET item 1 picture)
  list(GET item 2 title)
  string(FIND "${ref}" "void scene_${scene}() {\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "docs: no scene_${scene}() in tests/ref/ref_images.cpp")
  endif()
  string(SUBSTRING "${ref}" ${at} -1 body)
  string(FIND "${body}" "\n}\n" end)
  math(EXPR end "${end} + 2")
  string(SUBSTRING "${body}" 0 ${end} body)
  string(APPEND page "\n@section gallery_${scene} ${title}\n\n@image html ${picture}.png\n\n@code{.cpp}\n${body}\n@endcode\n")
endforeach()
file(WRITE ${OUT}/gallery.dox "${page}*/\n")
file(WRITE ${OUT}/mainpage.dox "/** @mainpage Kivo UI ${KIVO_VERSION}

The reference of `kivo_ui.h`, the one header an app includes (C11 or C++,
every function with C linkage). Each entry is the header's own comment on
that call; the **Topics** are the header's sections, in its order: the
surface and drawing, text and fonts, the theme, widgets, layout, lists, the
draw registry and views, input and the run loop, modal UI, the status bar,
services, and what the executable supplies.

- @ref gallery \"Widget gallery\" - each widget kind's reference picture with the calls that
  draw it.
- The tutorial (`docs/tutorial.md`, in the package
  `/usr/share/doc/libkivo-ui-dev/tutorial.md`) builds a small app step by
  step; `kivo-new NAME` writes a ready project.
*/
")

configure_file(${SRC}/docs/api/Doxyfile.in ${OUT}/Doxyfile @ONLY)
file(REMOVE ${OUT}/warnings.log)
execute_process(COMMAND ${DOXYGEN} ${OUT}/Doxyfile WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc)
file(READ ${OUT}/warnings.log warnings)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "docs: doxygen failed or warned:\n${warnings}")
endif()
message(STATUS "docs: ${OUT}/html/index.html")
