# Cross build for 32-bit ARM, hard float (armhf) with Debian's g++-arm-linux-gnueabihf.
# Libraries come from the armhf multiarch packages (dpkg --add-architecture
# armhf; libgtest-dev:armhf, libstb-dev:armhf); programs built here run under
# qemu-arm-static, for test discovery and ctest too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# The loader under -L comes from the cross toolchain's C library, which is
# not the same build as the arm-linux-gnueabihf multiarch one it would find first (and
# hang with, at the first thread): the library path keeps the pair together.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -L /usr/arm-linux-gnueabihf
  -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib)

# find_* looks in lib/arm-linux-gnueabihf (the multiarch packages), pkg-config too.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)

# The Debian architecture of packages built here.
set(KIVO_DEB_ARCH armhf)
