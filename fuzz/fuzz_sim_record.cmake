# kivo-sim's script reader lives in the tool's own sources.
target_sources(${KIVO_FUZZ_TARGET} PRIVATE ${KIVO_ROOT}/tools/kivo-sim/script.cpp)
target_include_directories(${KIVO_FUZZ_TARGET} PRIVATE ${KIVO_ROOT}/tools/kivo-sim)
