# The calibration program's parts, run in the test process on the host twin.
target_sources(${KIVO_TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/tools/kivo-calibrate/calibrate.cpp)
target_include_directories(${KIVO_TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/tools/kivo-calibrate)
