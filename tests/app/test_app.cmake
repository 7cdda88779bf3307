# The app's modules, linked ahead of the SDK.
target_link_libraries(${KIVO_TEST_TARGET} PRIVATE hello_app)
# The SDK's and the app's malloc, calloc and realloc go through the test's
# counting wrappers (pass-through until a test counts).
target_link_options(${KIVO_TEST_TARGET} PRIVATE -Wl,--wrap=malloc -Wl,--wrap=calloc -Wl,--wrap=realloc)
