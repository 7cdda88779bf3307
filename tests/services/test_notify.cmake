# The registry's clock is the test's: expiry is checked to the millisecond.
target_link_options(${KIVO_TEST_TARGET} PRIVATE -Wl,--wrap=kivo_ui_time_ms)
