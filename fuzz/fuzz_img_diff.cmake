# The reference decoders, shared with the differential test.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(${KIVO_FUZZ_TARGET} PRIVATE PNG::PNG JPEG::JPEG)
target_include_directories(${KIVO_FUZZ_TARGET} PRIVATE ${KIVO_ROOT}/tests/services)
