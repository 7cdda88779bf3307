# Runs the simulator binaries in a window under Xvfb and headless.
if(TARGET kivo-sim)
  kivo_add_sim(kivo-sim-setenv MAIN SOURCES ${CMAKE_CURRENT_LIST_DIR}/setenv_app.c LIBS kivo_host_stub)
  add_dependencies(${KIVO_TEST_TARGET} kivo-sim kivo-sim-minimal kivo-sim-entry kivo-sim-setenv)
  target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE
    KIVO_SIM="$<TARGET_FILE:kivo-sim>" KIVO_SIM_MINIMAL="$<TARGET_FILE:kivo-sim-minimal>"
    KIVO_SIM_ENTRY="$<TARGET_FILE:kivo-sim-entry>" KIVO_SIM_SETENV="$<TARGET_FILE:kivo-sim-setenv>")
else()
  # Built without SDL2: the tests say so and skip.
  target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE KIVO_SIM="" KIVO_SIM_MINIMAL="" KIVO_SIM_ENTRY=""
    KIVO_SIM_SETENV="")
endif()
