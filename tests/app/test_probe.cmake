# The probe itself, and probe builds that each break one of its rules through
# a link-time test double, so that the test can show the probe catching it
# (and one that keeps the frame the probe last checked).
if(TARGET test_p1p2p3_repro)
  set(kivo_probe_doubles
    no_overlap_repaint kivo_ui_invalidate
    list_hit_everywhere kivo_widget_hit
    list_unclipped kivo_widget_draw
    checked_frame kivo_ui_back_buf)
  while(kivo_probe_doubles)
    list(POP_FRONT kivo_probe_doubles kivo_pd_name kivo_pd_symbol)
    add_executable(probe_${kivo_pd_name} ${PROJECT_SOURCE_DIR}/probe/test_p1p2p3_repro.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/double_${kivo_pd_name}.cpp)
    target_link_libraries(probe_${kivo_pd_name} PRIVATE hello_app kivo_host_stub kivo_ui)
    target_link_options(probe_${kivo_pd_name} PRIVATE -Wl,--wrap=${kivo_pd_symbol})
    add_dependencies(${KIVO_TEST_TARGET} probe_${kivo_pd_name})
  endwhile()
  add_dependencies(${KIVO_TEST_TARGET} test_p1p2p3_repro)
  target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE
    KIVO_PROBE="$<TARGET_FILE:test_p1p2p3_repro>"
    KIVO_PROBE_DIR="$<TARGET_FILE_DIR:probe_list_unclipped>")
endif()
