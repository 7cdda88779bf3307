# Cross build for 64-bit ARM (arm64) with Debian's g++-aarch64-linux-gnu.
# Libraries come from the arm64 multiarch packages (dpkg --add-architecture
# arm64; libgtest-dev:arm64, libstb-dev:arm64); programs built here run under
# qemu-aarch64-static, for test discovery and ctest too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The loader under -L comes from the cross toolchain's C library, which is
# not the same build as the aarch64-linux-gnu multiarch one it would find first (and
# hang with, at the first thread): the library path keeps the pair together.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu
  -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)

# find_* looks in lib/aarch64-linux-gnu (the multiarch packages), pkg-config too.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# The Debian architecture of packages built here.
set(KIVO_DEB_ARCH arm64)
