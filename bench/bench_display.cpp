// Presents through each display path, into memory laid out as the device's:
// a full frame and one button's rectangle, through fbdev (480 x 720), a
// DRM card (two XRGB8888 buffers, each catching up with the frame it
// missed) and a panel turned 90 degrees (720 x 480 scanned out), each beside
// a plain copy of the same bytes timed in the same rounds. Every present is
// of a drawn back buffer; the bar is a turned present at most 2x an upright one
// (at 32 bpp; the 16 bpp panel is shown beside it for information).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "kivo_ui.h"
#include "pairs.h"
#include "platform/drm.h"
#include "platform/fb.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace {

using namespace kivo;


// The device's memory: a framebuffer mapping or a card's two buffers,
// page-aligned as a mapping is.
struct panel {
  int w = 480, h = 720, bpp = 32;
  std::vector<uint8_t> mem[2];
};
panel g_panel;

uint8_t* mapping(int i, size_t len) {
  g_panel.mem[i].assign(len + 4096, 0);
  const uintptr_t at = reinterpret_cast<uintptr_t>(g_panel.mem[i].data());
  return g_panel.mem[i].data() + ((4096 - at % 4096) % 4096);
}

const platform::fb_ops kMemFb{
    [](const char*) { return 5; },
    [](int, platform::fb_screen* s) {
      *s = {g_panel.w, g_panel.h, g_panel.bpp, g_panel.w * g_panel.bpp / 8};
      return 0;
    },
    [](int, size_t len) { return mapping(0, len); },
    [](uint8_t*, size_t) {},
    [](int) { return 0; },
    [](int) {},
    [](int) { return 0; },
};

const platform::fb_ops kNoFb{[](const char*) {
                               errno = ENOENT;
                               return -1;
                             },
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr};

// A card whose flips land at once.
const platform::drm_ops kMemCard{
    [](const char*, platform::drm_screen* out, uint8_t* bufs[2], char*, size_t) {
      *out = {g_panel.w, g_panel.h, g_panel.w * 4};
      for (int i = 0; i < 2; ++i) bufs[i] = mapping(i, (size_t)out->pitch * out->height);
      return true;
    },
    [](int) { return 0; },
    [](int) { return 1; },
    [] { return 0; },
    [] {},
    nullptr};

platform::backend g_backend;

bool open(bool drm, int rot, int w, int h, int bpp) {
  kivo_ui_shutdown();
  g_panel.w = w;
  g_panel.h = h;
  g_panel.bpp = bpp;
  g_backend = platform::host::backend();
  g_backend.fb = drm ? &kNoFb : &kMemFb;
  g_backend.drm = drm ? &kMemCard : nullptr;
  platform::use(&g_backend);
  char r[8];
  std::snprintf(r, sizeof r, "%d", rot);
  setenv("KIVO_UI_ROTATE", r, 1);
  if (kivo_ui_init(nullptr) != 0 || kivo_ui_width() != 480) return false;
  kivo_ui_set_refresh_always_max(1);
  // A drawn frame: bands of colour over the whole surface.
  for (int y = 0; y < 720; y += 24)
    kivo_ui_fill_rect(0, y, 480, 24, 0x203040u + (uint32_t)y * 0x010101u);
  kivo_ui_flush();
  return true;
}

}  // namespace

int main() {
  struct path {
    const char* name;
    bool drm;
    int rot, w, h, bpp;
  } const paths[] = {{"fbdev 480x720", false, 0, 480, 720, 32},
                     {"DRM 480x720 (two buffers)", true, 0, 480, 720, 32},
                     {"fbdev turned 90 (720x480 panel)", false, 90, 720, 480, 32},
                     {"DRM turned 90 (720x480 mode)", true, 90, 720, 480, 32},
                     {"fbdev 480x720, 16 bpp", false, 0, 480, 720, 16},
                     {"fbdev turned 90 (720x480 panel), 16 bpp", false, 90, 720, 480, 16}};
  const size_t frame = (size_t)480 * 720 * 4;
  std::vector<uint8_t> a(frame, 1), b(frame, 2);
  const size_t button = (size_t)240 * 64 * 4;
  std::printf("\n%-58s %10s %10s %8s\n", "display present (32 bpp unless said, drawn back buffer)", "us",
              "copy us", "x copy");
  double full_up = 0, full_turned = 0, btn_up = 0, btn_turned = 0, full_up16 = 0, full_turned16 = 0;
  for (const path& p : paths) {
    if (!open(p.drm, p.rot, p.w, p.h, p.bpp)) {
      std::fprintf(stderr, "bench_display: %s did not open\n", p.name);
      return 1;
    }
    int k = 0;
    const paired full = pair_rounds(
        [&] {
          kivo_gfx_mark_dirty(0, 0, 480, 720);
          kivo_ui_flush();
        },
        [&] { std::memcpy(b.data(), a.data(), frame * p.bpp / 32); });
    const paired btn = pair_rounds(
        [&] {
          // One button's worth: its rectangle redrawn and presented.
          kivo_ui_fill_rect(120, 300, 240, 64, (k++ & 1) ? 0x3366CC : 0x224488);
          kivo_ui_flush();
        },
        [&] {
          for (int y = 0; y < 64; ++y)
            std::memcpy(b.data() + y * 1920, a.data() + y * 1920, (size_t)240 * p.bpp / 8);
        });
    std::printf("%-58s %10.2f %10.2f %8.2f\n", (std::string("full frame, ") + p.name).c_str(),
                full.ours_us, full.ref_us, full.ratio);
    std::printf("%-58s %10.2f %10.2f %8.2f\n", (std::string("one button 240x64, ") + p.name).c_str(),
                btn.ours_us, btn.ref_us, btn.ratio);
    if (!p.drm && p.rot == 0 && p.bpp == 32) full_up = full.ratio, btn_up = btn.ratio;
    if (!p.drm && p.rot == 90 && p.bpp == 32) full_turned = full.ratio, btn_turned = btn.ratio;
    if (p.bpp == 16) (p.rot ? full_turned16 : full_up16) = full.ratio;
    (void)button;
  }
  kivo_ui_shutdown();
  const double rf = full_turned / full_up, rb = btn_turned / btn_up;
  std::printf("\n%-58s %10s %10s  %s\n", "display bar", "ratio", "bar", "verdict");
  std::printf("%-58s %10.2f %10s  %s\n", "turned 90 / upright, full frame (fbdev)", rf, "<= 2.00",
              rf <= 2.0 ? "met" : "MISSED");
  std::printf("%-58s %10.2f %10s  %s\n", "turned 90 / upright, one button (fbdev)", rb, "<= 2.00",
              rb <= 2.0 ? "met" : "MISSED");
  std::printf("%-58s %10.2f %10s  %s\n", "turned 90 / upright, full frame (fbdev 16 bpp)",
              full_turned16 / full_up16, "-", "for information");
  return 0;
}
