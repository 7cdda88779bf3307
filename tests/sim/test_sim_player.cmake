# The player's own functions, linked from the simulator's core (not built
# without SDL2: the test then says so and skips).
if(TARGET kivo_sim_core)
  target_link_libraries(${KIVO_TEST_TARGET} PRIVATE kivo_sim_core)
else()
  target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE KIVO_NO_SIM_CORE)
endif()
