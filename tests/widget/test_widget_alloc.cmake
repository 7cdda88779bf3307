# Route the library's calloc calls through the test's switchable wrapper so
# that constructors can be made to see allocation failure.
target_link_options(${KIVO_TEST_TARGET} PRIVATE -Wl,--wrap=calloc)
