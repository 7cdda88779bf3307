# Fixtures are encoded by the test itself with stb_image_write.
target_include_directories(${KIVO_TEST_TARGET} SYSTEM PRIVATE ${STB_INCLUDE_DIRS})
