# Runs the simulator binaries (hello's and the C example's) headless.
if(TARGET kivo-sim)
  add_dependencies(${KIVO_TEST_TARGET} kivo-sim kivo-sim-minimal kivo-sim-entry kivo-sim-thermostat)
  target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE
    KIVO_SIM="$<TARGET_FILE:kivo-sim>" KIVO_SIM_MINIMAL="$<TARGET_FILE:kivo-sim-minimal>"
    KIVO_SIM_ENTRY="$<TARGET_FILE:kivo-sim-entry>" KIVO_SIM_THERMOSTAT="$<TARGET_FILE:kivo-sim-thermostat>")
else()
  # Built without SDL2: the tests say so and skip.
  target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE KIVO_SIM="" KIVO_SIM_MINIMAL="" KIVO_SIM_ENTRY=""
    KIVO_SIM_THERMOSTAT="")
endif()

# scripts/screenshots on this build: both README pictures, nothing mounted.
if(TARGET kivo-sim AND NOT KIVO_SANITIZE MATCHES "^(asan|tsan)$")
  add_test(NAME sim.screenshots_script
           COMMAND sh -c "out=$(mktemp -d) && BUILD_DIR='${PROJECT_BINARY_DIR}' '${PROJECT_SOURCE_DIR}/scripts/screenshots' \"$out\" >/dev/null 2>&1 && test -s \"$out/home.png\" && test -s \"$out/widgets-demo.png\"; rc=$?; rm -rf \"$out\"; exit $rc")
  set_tests_properties(sim.screenshots_script PROPERTIES LABELS sim TIMEOUT 120)
endif()
