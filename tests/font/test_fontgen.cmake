# Runs the build's kivo-fontgen.
add_dependencies(${KIVO_TEST_TARGET} kivo-fontgen)
target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE KIVO_FONTGEN="$<TARGET_FILE:kivo-fontgen>")
