# The hello executable, run by the test.
add_dependencies(${KIVO_TEST_TARGET} hello)
target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE KIVO_HELLO="$<TARGET_FILE:hello>")
