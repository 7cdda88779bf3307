# The tool under test.
add_dependencies(${KIVO_TEST_TARGET} ppm2png)
target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE KIVO_PPM2PNG="$<TARGET_FILE:ppm2png>")
