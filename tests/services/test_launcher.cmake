# Runs the stand-in launcher program against the client.
add_dependencies(${KIVO_TEST_TARGET} kivo-launcher)
target_compile_definitions(${KIVO_TEST_TARGET} PRIVATE
  KIVO_LAUNCHER_BIN="$<TARGET_FILE:kivo-launcher>")
