# The whole font engine, TrueType path included, in place of the SDK's font
# stand-ins (the overlay stand-ins stay).
get_target_property(kivo_libs ${KIVO_FUZZ_TARGET} LINK_LIBRARIES)
list(TRANSFORM kivo_libs REPLACE "^kivo_host_stub$" "kivo_overlay_stub")
set_property(TARGET ${KIVO_FUZZ_TARGET} PROPERTY LINK_LIBRARIES ${kivo_libs} kivo_font)
target_include_directories(${KIVO_FUZZ_TARGET} PRIVATE ${KIVO_ROOT}/sdk/font)
