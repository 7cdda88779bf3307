# The launcher's connection table and frame parser live in the tool's own sources.
target_sources(${KIVO_FUZZ_TARGET} PRIVATE ${KIVO_ROOT}/tools/kivo-launcher/launcher_frame.cpp
  ${KIVO_ROOT}/tools/kivo-launcher/launcher_clients.cpp)
target_include_directories(${KIVO_FUZZ_TARGET} PRIVATE ${KIVO_ROOT}/tools/kivo-launcher)
