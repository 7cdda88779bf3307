# The hang-up test holds each client write until the launcher has closed its
# end, through a wrapper around send.
target_link_options(${KIVO_TEST_TARGET} PRIVATE -Wl,--wrap=send)
