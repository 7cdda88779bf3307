// Fuzz target: any bytes as a TrueType/OpenType/TTC file, through the font
// engine's TrueType path: the file is written to a private temporary and
// opened as a fallback face; when the engine accepts it, text is measured
// and drawn with it at the smallest, a middle and the largest size on both
// depths, so every glyph rendered from it goes through the glyph cache, the
// metrics and the kerning. The engine may refuse any input but must never
// read or write out of bounds, and what it accepts must draw inside the
// surface. Seeds: fuzz/make_font_ttf_seeds.sh (run by fuzz/run.sh).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kivo_font_internal.h"
#include "kivo_ui.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// The temporary the inputs are written to, in a directory of this process.
const std::string& font_path() {
  static std::string path;
  if (path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/kivo-fuzz-ttf-XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    path = dir + "/font.ttf";
    std::atexit([] {
      unlink(path.c_str());
      rmdir(path.substr(0, path.rfind('/')).c_str());
    });
  }
  return path;
}

bool write_input(const uint8_t* data, size_t size) {
  const int fd = open(font_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += (size_t)n;
  }
  close(fd);
  return done == size;
}

constexpr int W = 96, H = 200, kGuard = 64;
uint32_t g_px[(W * H + 2 * kGuard)];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!write_input(data, size)) return 0;
  kivo_font_unload();
  kivo_font_cache_limit(64 * 1024);  // small, so that eviction runs too
  const char* why = nullptr;
  if (kivo_font_add_fallback(font_path().c_str(), &why) != 0) {
    check(why != nullptr && why[0] != '\0');
    return 0;
  }
  const char* texts[] = {"AVWa gj", "\xE4\xB8\xAD\xE6\x96\x87\xEF\xBC\x8C", "\xEF\xBF\xBD\x01~"};
  for (uint32_t& p : g_px) p = 0xA5A5A5A5u;
  uint32_t* surface = g_px + kGuard;
  for (int size : {8, 20, 160})
    for (const char* t : texts) {
      const int w = kivo_font_width_text(t, size);
      const int h = kivo_font_line_height(size);
      check(w >= 0 && h >= 0);
      kivo_font_set_fb(W, H, W * 2);
      kivo_font_drawtext(reinterpret_cast<uint8_t*>(surface), 2, 2, t, 0xFFFF, size);
      kivo_font_set_fb(W / 2, H, W * 4 / 2);
      kivo_font_drawtext32(reinterpret_cast<uint8_t*>(surface), -5, 10, t, 0xFFFFFF, size);
    }
  // The guard words on both sides of the surface are untouched.
  for (int i = 0; i < kGuard; ++i)
    check(g_px[i] == 0xA5A5A5A5u && g_px[kGuard + W * H + i] == 0xA5A5A5A5u);
  // The cache keeps its bound, but for one glyph larger than it.
  check(kivo::font::cache_bytes() <= 64 * 1024 + (1u << 20) + 256);
  kivo_font_unload();
  return 0;
}
