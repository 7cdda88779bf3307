# Every allocating call the library makes goes through the test's wrappers
# (link-time --wrap), so that the test can fail the N-th one.
target_link_options(${KIVO_TEST_TARGET} PRIVATE
  -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=strdup,--wrap=free
  -Wl,--wrap=fdopen,--wrap=fdopendir,--wrap=opendir,--wrap=popen)
target_include_directories(${KIVO_TEST_TARGET} SYSTEM PRIVATE ${STB_INCLUDE_DIRS})
