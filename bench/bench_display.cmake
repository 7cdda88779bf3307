# The presents are made into memory behind the host twin's nodes and clock.
target_link_libraries(${KIVO_BENCH_TARGET} PRIVATE kivo_host_twin)
