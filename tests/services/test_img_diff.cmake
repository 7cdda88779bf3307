# The reference decoders the pictures are compared with, and their encoders
# that write the corpus.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(${KIVO_TEST_TARGET} PRIVATE PNG::PNG JPEG::JPEG)
