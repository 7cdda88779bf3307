// Helpers shared by the test binaries: pixel read-back, a private mount
// namespace over the fixed system paths, temporary directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kivo_test {

// The back-buffer pixel at (x, y) as 0xRRGGBB (16 bpp expanded by bit
// replication, as the PPM dump does). 0xFF000000 when outside or not
// initialised, so a failure prints something no real colour can be.
uint32_t pixel(int x, int y);

// What a 0xRRGGBB colour looks like once stored in the current surface format
// and read back (RGB565 loses low bits). Compare pixel() with this.
uint32_t stored(uint32_t rgb);

// Makes kivo_ui_init go off-screen even on a machine that has /dev/fb0, so
// tests never draw on a real display.
void use_no_framebuffer();

// Puts the SDK on the host backend (platform/host.h), emptied: no display,
// no status nodes or settings, marker files in memory, the real clock. For
// tests whose point is not the device's fixed paths.
void use_host();

// use_host(), then kivo_ui_init at width x height (off-screen, as the twin
// has no display); false when the init fails. The fixture in off_screen.h
// does this before every test.
bool start_off_screen(int width = 480, int height = 720);

// Enters a private mount namespace (a user namespace too when not root) and
// puts an empty tmpfs over each path; missing paths are created inside the
// namespace only, the host is never touched. Returns false (with the reason
// in *why) where namespaces are not available: call through
// KIVO_REQUIRE_SANDBOX so that the test is skipped instead.
bool enter_sandbox(const std::vector<std::string>& paths, std::string* why);

// The default set: /tmp, /usr/data, /dev/input and /sys/class.
bool enter_sandbox(std::string* why);

// Replaces this process by the build's program at path, started without
// arguments (through the emulator in a cross build); returns only when the
// exec failed. Safe between fork and exec: it does not allocate.
void exec_program(const char* path);

// The shell command that starts the build's program at path (its arguments
// may follow), for system().
std::string program_command(const char* path);

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the object goes out of scope.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

using Bytes = std::vector<uint8_t>;

// A PNG chunk (length, type, data, CRC) appended to out.
void png_chunk(Bytes& out, const char* type, const Bytes& data);

// A zlib stream that inflates to n zero bytes, about 160-fold smaller.
Bytes zlib_zeros(uint64_t n);

// An all-zero PNG: its image data inflates to what the header declares plus
// extra bytes, and is cut to idat_max bytes.
struct ZeroPng {
  uint32_t w = 1, h = 1;
  int depth = 8;
  int colour = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  bool interlaced = false;
  uint64_t extra = 0;
  size_t idat_max = SIZE_MAX;
};
Bytes zero_png(const ZeroPng& p);

// png with one more chunk just before its first IDAT; empty when it has none.
Bytes png_with_chunk_before_idat(const Bytes& png, const char* type, const Bytes& data);

// Whole-file helpers for fixtures.
bool write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

}  // namespace kivo_test

// Skips the current test with the reason when the sandbox cannot be made.
#define KIVO_REQUIRE_SANDBOX(...)                                           \
  do {                                                                      \
    std::string kivo_why_;                                                  \
    if (!kivo_test::enter_sandbox(__VA_ARGS__ __VA_OPT__(, ) & kivo_why_))  \
      GTEST_SKIP() << "private mount namespace unavailable: " << kivo_why_; \
  } while (0)
