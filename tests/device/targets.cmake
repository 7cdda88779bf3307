# Included at the end of the top-level directory (see lane.cmake).
set(KIVO_LANE_DIR ${CMAKE_SOURCE_DIR}/tests/device)

# The probe as the normal build makes it, plus a hook that writes its back
# buffer at exit: the frame its checks read, to compare with the screen.
add_executable(probe_backbuf ${CMAKE_SOURCE_DIR}/probe/test_p1p2p3_repro.cpp
  ${KIVO_LANE_DIR}/backbuf_at_exit.cpp)
target_link_libraries(probe_backbuf PRIVATE hello_app kivo_host_stub kivo_ui)
target_link_options(probe_backbuf PRIVATE -Wl,--wrap=kivo_ui_init)

# The scenario runner: touch panel, framebuffer checks, and reference
# pictures drawn by the same SDK with the same font engine as hello.
add_executable(kdev ${KIVO_LANE_DIR}/kdev.cpp ${KIVO_LANE_DIR}/panel.cpp ${KIVO_LANE_DIR}/fbmem.cpp)
target_link_libraries(kdev PRIVATE kivo_overlay_stub kivo_calibrate_core kivo_ui kivo_font)

foreach(t kdev hello minimal thermostat probe_backbuf kivo-calibrate)
  set_property(TARGET ${t} APPEND PROPERTY LINK_OPTIONS -static)
endforeach()
# FreeType's own libraries, which a static link must name.
pkg_check_modules(KIVO_FREETYPE REQUIRED freetype2)
foreach(t kdev hello thermostat)
  target_link_libraries(${t} PRIVATE ${KIVO_FREETYPE_STATIC_LIBRARIES})
endforeach()
