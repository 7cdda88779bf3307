# The font engine's parser and decoder. Nothing of the engine that loads or
# draws is pulled in, so the SDK's font stand-ins stay.
target_link_libraries(${KIVO_FUZZ_TARGET} PRIVATE kivo_font)
target_include_directories(${KIVO_FUZZ_TARGET} PRIVATE ${KIVO_ROOT}/sdk/font)
