# The app's modules, linked ahead of the SDK.
target_link_libraries(${KIVO_TEST_TARGET} PRIVATE hello_app)
