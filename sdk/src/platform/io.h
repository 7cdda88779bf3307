// Descriptor helpers shared by the platform's backends.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace kivo::platform {

// read(2), started again while a signal interrupts it before any byte
// arrives: the bytes read, 0 at the end, or -1 with errno (never EINTR).
ssize_t read_retrying(int fd, void* buf, size_t len);

}  // namespace kivo::platform
