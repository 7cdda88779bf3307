// Graphics core, surface half: the back buffer, the dirty set, frame
// presentation to the framebuffer with its refresh governor, and the PPM
// frame dump.
//
// Index
//   State ........ geometry, buffers, dirty set, refresh settings
//   Dirty set .... dirty_add, dirty_full, dirty_reset
//   Governor ..... refresh_governor
//   Dump ......... dump_ppm
//   Present ...... statusbar_touched, copy_*, present
//   Public API ... kivo_ui_init / shutdown / accessors / flush
//
// Calls: the platform seam (platform/platform.h: display and clock), the font engine
// (kivo_font_set_fb, kivo_font_unload, font_engine_load,
// kivo_gfx_load_multifont), the status bar (kivo_ui_sys_*,
// kivo_ui_statusbar_height, the collapse steps) and the overlay hook
// kivo_ui_global_render.
// Reads: the display through the seam; environment KIVO_UI_DUMP (frame dump path) and
// KIVO_FULLSCREEN (first character '1' turns fullscreen on).
//
// Sections: State; Dirty set; Governor; Dump; Present; Public API.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kivo_ui.h"
#include "gfx/internal.h"
#include "platform/platform.h"
#include "platform/settings_file.h"
#include "platform/quiet_write.h"

using namespace kivo;

namespace kivo::gfx {

// ---- State ------------------------------------------------------------------

int g_init_ok = 0;
int g_xres = 480, g_yres = 720;
int g_bpp = 16;
int g_line = 0;
uint8_t* g_fb = nullptr;
int g_mfont_ready = 0;
int g_clip_x0 = 0, g_clip_y0 = 0, g_clip_x1 = 480, g_clip_y1 = 720;

namespace {

constexpr int kMaxDirty = 12;
constexpr int kStatusBarRows = 28;

uint8_t* g_back_buf = nullptr;
uint8_t* g_back_alloc = nullptr;  // what g_back_buf was cut from (aligned)
int g_fb_fd = -1;
uint8_t* g_fb_mem = nullptr;
size_t g_fb_len = 0;    // mapping length: device line length x device rows
int g_fb_dev_line = 0;  // device bytes per row
int g_fb_dev_rows = 0;  // device rows
// Bits each 32 bpp word moves right on its way to the device: 8 where the
// device takes XRGB8888 (DRM's buffers, an XRGB fbdev) for the surface's
// 0xRRGGBBFF, else 0.
int g_out_shift = 0;
int g_rot = 0;  // degrees the panel scans out turned clockwise from the surface
int g_display = KIVO_DISPLAY_NONE;
// DRM: the two buffers, the one being drawn (the other is on screen or
// flipping to it) and the last frame's rectangles, which the buffer being
// drawn has not seen yet.
uint8_t* g_drm_buf[2] = {nullptr, nullptr};
int g_drm_back = 1;
bool g_drm_lost = false, g_drm_told = false;
// Set from the terminal's switch signals: away, the card was let go and
// nothing is presented (nor the card asked for); back, the terminal shows
// again and the card is to be taken with a whole frame.
std::atomic<bool> g_vt_away{false}, g_vt_back{false};
kivo_rect_t g_prev_dirty[kMaxDirty];
int g_prev_ndirty = 0;
bool g_prev_full = true;
constexpr int kFlipWaitMs = 50;

kivo_rect_t g_dirty[kMaxDirty];
int g_ndirty = 0;
int g_dirty_full = 1;
int g_flush_hold = 0;

int g_refresh_rate_cfg = 60;
int g_eff_rate = 60;
int g_refresh_always_max = 0;
uint64_t g_present_cost_sum = 0;
uint32_t g_present_cost_n = 0;
int g_gov_low = 0;
uint64_t g_last_present_ms = 0;
// Read from any thread (a test or the simulator watching for frames).
std::atomic<uint64_t> g_frames_presented{0};

char* g_dump_path = nullptr;
uint8_t* g_dump_buf = nullptr;  // header + RGB bytes of one frame, kept between frames
size_t g_dump_cap = 0;

// Which wait-for-vsync request the device answers. Learnt on the first
// presents and kept for the process: a driver does not gain one later, and
// two failing system calls per frame buy nothing.
enum class vsync_req { legacy, fbio, none };
vsync_req g_vsync = vsync_req::legacy;

// Conditions that hold for every frame are told once per process.
bool g_told_offscreen = false, g_told_font = false, g_told_dump = false;

}  // namespace

// ---- Dirty set --------------------------------------------------------------

// Counts every drawing call (each one marks dirty), so a caller can tell
// whether the back buffer may have changed since it last looked.
uint32_t g_draw_stamp = 0;
uint32_t draw_stamp() { return g_draw_stamp; }

// The box of every mark since painted_reset, half-open; empty when x0 >= x1.
int64_t g_pb_x0 = 0, g_pb_y0 = 0, g_pb_x1 = 0, g_pb_y1 = 0;

void painted_reset() { g_pb_x0 = g_pb_y0 = INT64_MAX, g_pb_x1 = g_pb_y1 = INT64_MIN; }

kivo_rect_t painted() {
  const int64_t x0 = std::max<int64_t>(g_pb_x0, 0), y0 = std::max<int64_t>(g_pb_y0, 0);
  const int64_t x1 = std::min<int64_t>(g_pb_x1, g_xres), y1 = std::min<int64_t>(g_pb_y1, g_yres);
  if (x0 >= x1 || y0 >= y1) return kivo_rect_t{0, 0, 0, 0};
  return kivo_rect_t{(int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0)};
}

void dirty_add(int x, int y, int w, int h) {
  ++g_draw_stamp;
  if (w > 0 && h > 0) {
    g_pb_x0 = std::min<int64_t>(g_pb_x0, x);
    g_pb_y0 = std::min<int64_t>(g_pb_y0, y);
    g_pb_x1 = std::max<int64_t>(g_pb_x1, (int64_t)x + w);
    g_pb_y1 = std::max<int64_t>(g_pb_y1, (int64_t)y + h);
  }
  if (g_dirty_full) return;
  if (w <= 0 || h <= 0) return;
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (x >= g_xres || y >= g_yres) return;
  if (w > g_xres - x) w = g_xres - x;
  if (h > g_yres - y) h = g_yres - y;
  if (w <= 0 || h <= 0) return;
  for (int i = 0; i < g_ndirty; i++) {
    kivo_rect_t& r = g_dirty[i];
    if (x < r.x + r.w && r.x < x + w && y < r.y + r.h && r.y < y + h) {
      // One-pass merge: the grown rectangle is not merged with the others.
      const int x0 = x < r.x ? x : r.x, y0 = y < r.y ? y : r.y;
      const int x1 = x + w > r.x + r.w ? x + w : r.x + r.w;
      const int y1 = y + h > r.y + r.h ? y + h : r.y + r.h;
      r = kivo_rect_t{x0, y0, x1 - x0, y1 - y0};
      return;
    }
  }
  if (g_ndirty == kMaxDirty) {
    dirty_full();
    return;
  }
  g_dirty[g_ndirty++] = kivo_rect_t{x, y, w, h};
}

void dirty_full() {
  ++g_draw_stamp;
  g_dirty_full = 1;
  g_ndirty = 0;
}

dirty_view dirty_state() { return dirty_view{g_dirty, g_ndirty, g_dirty_full}; }

namespace {

void dirty_reset() {
  g_ndirty = 0;
  g_dirty_full = 0;
}

}  // namespace


// ---- Governor ---------------------------------------------------------------

namespace {

int rate_drop(int rate) { return rate == 60 ? 30 : 15; }
int rate_bump(int rate) { return rate == 15 ? 30 : 60; }

}  // namespace

// Averages the copy cost over windows of 12 presents: an expensive window
// steps the rate down at once, four cheap windows in a row step it up (never
// above the configured rate).
void refresh_governor(uint64_t cost_ms, uint64_t budget_ms) {
  if (g_refresh_always_max || g_eff_rate <= 0) return;
  g_present_cost_sum += cost_ms;
  g_present_cost_n += 1;
  if (g_present_cost_n < 12) return;
  const uint64_t avg = g_present_cost_sum / g_present_cost_n;
  if (avg > budget_ms) {
    if (g_eff_rate > 15) g_eff_rate = rate_drop(g_eff_rate);
    g_gov_low = 0;
  } else if (2 * avg < budget_ms) {
    g_gov_low += 1;
    if (g_gov_low > 3) {
      const int up = rate_bump(g_eff_rate);
      if (up <= g_refresh_rate_cfg) g_eff_rate = up;
      g_gov_low = 0;
    }
  } else {
    g_gov_low = 0;
  }
  g_present_cost_sum = 0;
  g_present_cost_n = 0;
}

// ---- Dump -------------------------------------------------------------------

namespace {

// Writes the whole frame as binary PPM (P6, maximum 255) in one write; the
// frame buffer for it is allocated once and reused. Any failure skips the
// frame silently.
//
// The picture goes to a fresh temporary beside the target and is renamed
// over it, so a viewer never sees half a frame and a link or FIFO planted
// at the name (in /tmp, say) is never followed or waited on. Anything but a
// regular file already at the name is refused, with one message a surface.
bool g_dump_refusal_said = false;

// A dump that cannot be written is told once (errno is the failure's).
void dump_failed() {
  if (!g_told_dump)
    kivo_log(KIVO_LOG_WARN, "frame dump: cannot write KIVO_UI_DUMP=%s (%s); frames are not dumped",
             g_dump_path, std::strerror(errno));
  g_told_dump = true;
}

// Replaces g_dump_path by the len bytes of frame; tmpl is a mkostemp
// template beside it.
void dump_replace(const uint8_t* frame, size_t len, char* tmpl) {
  struct stat st;
  if (::lstat(g_dump_path, &st) == 0 && !S_ISREG(st.st_mode)) {
    if (!g_dump_refusal_said) {
      const kivo::platform::sigpipe_guard quiet;  // standard error may be a closed pipe
      std::fprintf(stderr, "kivo_ui: frame dump %s is not a regular file; not writing it\n",
                   g_dump_path);
    }
    g_dump_refusal_said = true;
    return;
  }
  const int fd = ::mkostemp(tmpl, O_CLOEXEC);
  if (fd < 0) {
    dump_failed();
    return;
  }
  bool ok = ::fchmod(fd, 0644) == 0;
  const uint8_t* p = frame;
  size_t left = len;
  while (ok && left > 0) {
    const ssize_t n = kivo::platform::quiet_write(fd, p, left);
    if (n <= 0)
      ok = false;
    else {
      p += n;
      left -= (size_t)n;
    }
  }
  if (::close(fd) != 0) ok = false;
  if (!ok || ::rename(tmpl, g_dump_path) != 0) {
    dump_failed();
    ::unlink(tmpl);
  }
}

void dump_ppm() {
  char hdr[48];
  const int hlen = std::snprintf(hdr, sizeof hdr, "P6\n%d %d\n255\n", g_xres, g_yres);
  if (hlen <= 0 || (size_t)hlen >= sizeof hdr) return;
  const size_t need = (size_t)hlen + (size_t)3 * g_xres * g_yres;
  // The temporary's name template rides after the frame in the same buffer.
  const size_t tlen = std::strlen(g_dump_path) + sizeof ".XXXXXX";
  if (need + tlen > g_dump_cap) {
    uint8_t* nb = static_cast<uint8_t*>(std::realloc(g_dump_buf, need + tlen));
    if (!nb) return;
    g_dump_buf = nb;
    g_dump_cap = need + tlen;
  }
  std::memcpy(g_dump_buf, hdr, (size_t)hlen);
  uint8_t* out = g_dump_buf + hlen;
  for (int y = 0; y < g_yres; y++) {
    const uint8_t* row = g_back_buf + (size_t)y * g_line;
    if (g_bpp == 32) {
      for (int x = 0; x < g_xres; x++) {
        uint32_t p;
        std::memcpy(&p, row + (size_t)x * 4, 4);
        out[0] = (uint8_t)(p >> 24);
        out[1] = (uint8_t)(p >> 16);
        out[2] = (uint8_t)(p >> 8);
        out += 3;
      }
    } else {
      for (int x = 0; x < g_xres; x++) {
        uint16_t p;
        std::memcpy(&p, row + (size_t)x * 2, 2);
        out[0] = (uint8_t)ex5(p >> 11);
        out[1] = (uint8_t)ex6((p >> 5) & 63);
        out[2] = (uint8_t)ex5(p & 31);
        out += 3;
      }
    }
  }
  char* tmpl = reinterpret_cast<char*>(g_dump_buf + need);
  std::snprintf(tmpl, tlen, "%s.XXXXXX", g_dump_path);
  dump_replace(g_dump_buf, need, tmpl);
}

// ---- Present ----------------------------------------------------------------

// The full flag is set, or a held rectangle reaches into the top 28 rows.
bool statusbar_touched() {
  if (g_dirty_full) return true;
  for (int i = 0; i < g_ndirty; i++)
    if (g_dirty[i].y <= kStatusBarRows - 1) return true;
  return false;
}

// 0xRRGGBBFF words into XRGB8888 on their way to the screen (the only
// shift a display asks for), four at a time.
void copy_words_shifted(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                     _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), 8));
#endif
  for (; i + 4 <= n; i += 4) {
    uint32_t v;
    std::memcpy(&v, s + i, 4);
    v >>= 8;
    std::memcpy(d + i, &v, 4);
  }
}

// Copies back-buffer rows y0..y1-1, bytes [off, off + n) of each, to the
// same row and column of the device. Everything is clipped to the device's
// row count and line length, so a surface larger than the device (or with
// another pitch) never writes outside the mapping.
void copy_rows(int y0, int y1, size_t off, size_t n) {
  if (y1 > g_fb_dev_rows) y1 = g_fb_dev_rows;
  if (y0 < 0) y0 = 0;
  if (y0 >= y1) return;
  const size_t dev_line = (size_t)g_fb_dev_line;
  if (off >= dev_line) return;
  if (n > dev_line - off) n = dev_line - off;
  if (n == 0) return;
  const size_t line = (size_t)g_line;
  if (g_out_shift) {
    for (int y = y0; y < y1; y++)
      copy_words_shifted(g_fb_mem + (size_t)y * dev_line + off, g_back_buf + (size_t)y * line + off, n);
    return;
  }
  if (line == dev_line && off == 0 && n == line) {
    // Whole rows at equal pitch: one block.
    std::memcpy(g_fb_mem + (size_t)y0 * line, g_back_buf + (size_t)y0 * line, (size_t)(y1 - y0) * line);
    return;
  }
  for (int y = y0; y < y1; y++)
    std::memcpy(g_fb_mem + (size_t)y * dev_line + off, g_back_buf + (size_t)y * line + off, n);
}

// 0x4620 first (this device's own driver takes it); a driver that does not
// know it (ENOTTY, EINVAL) gets the kernel's standard request; when that
// fails too, presents stop asking.
void wait_vsync() {
  const platform::fb_ops& ops = platform::fb();
  if (g_vsync == vsync_req::legacy) {
    errno = 0;
    if (ops.wait_vsync(g_fb_fd) == 0 || (errno != ENOTTY && errno != EINVAL)) return;
    g_vsync = vsync_req::fbio;
  }
  if (g_vsync != vsync_req::fbio) return;
  errno = 0;
  if (ops.wait_vsync_fbio && (ops.wait_vsync_fbio(g_fb_fd) == 0 || errno == EINTR)) return;
  g_vsync = vsync_req::none;
  kivo_log(KIVO_LOG_INFO,
           "display: %s takes neither vsync request (0x4620, FBIO_WAITFORVSYNC); "
           "presenting without waiting for vertical sync",
           platform::kFbPath);
}

// Copies the listed rectangles (or everything, when full) from the back
// buffer to the display's memory, below row prot, turned when the panel is.
void copy_dirty(const kivo_rect_t* rects, int n, bool full, int prot) {
  const size_t bytes_px = (size_t)(g_bpp / 8);
  if (g_rot != 0) {
    const turned_copy c{g_back_buf, g_line,        g_xres,        g_yres, g_bpp,
                        g_fb_mem,   g_fb_dev_line, g_fb_dev_rows, g_rot,  g_out_shift};
    if (full) {
      copy_turned(c, {0, prot, g_xres, g_yres - prot});
      return;
    }
    for (int i = 0; i < n; i++) {
      kivo_rect_t r = rects[i];
      if (r.y < prot) {
        r.h -= prot - r.y;
        r.y = prot;
      }
      if (r.h > 0) copy_turned(c, r);
    }
    return;
  }
  if (full) {
    copy_rows(prot, g_yres, 0, (size_t)g_line);
    return;
  }
  for (int i = 0; i < n; i++) {
    kivo_rect_t r = rects[i];
    if (prot > 0) {
      if (r.y + r.h <= prot) continue;
      if (r.y < prot) {
        r.h -= prot - r.y;
        r.y = prot;
        if (r.h < 1) continue;
      }
    }
    copy_rows(r.y, r.y + r.h, (size_t)r.x * bytes_px, (size_t)r.w * bytes_px);
  }
}

// The buffer to draw is free once the flip queued last has happened (the
// flip events pace the presents); a card taken away (a console switch) is
// asked for again, and then gets whole frames.
bool drm_ready() {
  const platform::drm_ops& d = *platform::current().drm;
  if (g_vt_away.load()) return false;
  if (g_vt_back.exchange(false)) g_drm_lost = true;
  if (g_drm_lost) {
    if (d.acquire() != 0) return false;
    g_drm_lost = false;
    g_drm_back = 1;  // acquire shows buffer 0
    g_fb_mem = g_drm_buf[1];
    g_prev_full = true;
    dirty_full();
    kivo_log(KIVO_LOG_INFO, "display: the DRM card is back; presenting again");
  }
  return d.wait_flip(kFlipWaitMs) == 1;
}

void drm_flip() {
  const platform::drm_ops& d = *platform::current().drm;
  errno = 0;
  if (d.flip(g_drm_back) != 0) {
    const bool lost = errno == EACCES || errno == EPERM;
    if (lost) g_drm_lost = true;
    if (!g_drm_told)
      kivo_log(KIVO_LOG_WARN,
               lost ? "display: the DRM card was taken away (a console switch?); "
                      "presenting again once it is back"
                    : "display: a DRM page flip failed (%s)",
               std::strerror(errno));
    g_drm_told = true;
    g_prev_full = true;  // the frame did not reach the screen: copy it whole next time
    return;
  }
  g_drm_back ^= 1;
  g_fb_mem = g_drm_buf[g_drm_back];
}

uint64_t frame_interval() { return g_eff_rate < 1 ? 16u : (uint64_t)(1000 / g_eff_rate); }

// The terminal's return counts: the screen needs the whole frame again.
bool pending() { return g_init_ok && g_back_buf && (g_dirty_full || g_ndirty > 0 || g_vt_back.load()); }

// Set by present_composed, which waited for this frame's vertical sync
// already: the present that follows it does not wait again.
bool g_synced = false;

// force: the caller already waited out the frame interval.
void present(bool force = false) {
  if (!pending()) return;
  const uint64_t t = platform::now_ms();
  const uint64_t interval = frame_interval();
  if (!force && !g_refresh_always_max && g_last_present_ms != 0 && t - g_last_present_ms < interval)
    return;

  // What present draws (overlay, status bar) is never clipped by a
  // repaint in progress.
  kivo_rect_t clip_was{};
  kivo_ui_get_clip(&clip_was);
  kivo_ui_reset_clip();
  kivo_ui_global_render();

  if (kivo_ui_sys_render_enabled() && kivo_ui_sys_statusbar_active() &&
      (kivo_ui_sys_statusbar_force() || statusbar_touched() || statusbar_collapse_in_transition())) {
    statusbar_collapse_step();
    const int off = kivo_ui_statusbar_collapse_offset();
    if (off < kStatusBarRows)
      kivo_ui_sys_statusbar_render_off(off);
    else
      statusbar_collapsed_render();
  }

  kivo_ui_set_clip(clip_was.x, clip_was.y, clip_was.w, clip_was.h);
  perf_before_copy();
  const int64_t copy_t0 = perf_clock_us();

  if (g_fb_mem) {
    if (g_display == KIVO_DISPLAY_DRM) {
      if (!drm_ready()) {  // this frame waits for the next pass
        perf_after_copy(0);
        return;
      }
    } else if (!g_synced) {
      wait_vsync();
    }
    g_synced = false;
    const uint64_t t0 = platform::now_ms();
    // Under DRM the process owns the whole screen, the band included.
    int prot = g_display == KIVO_DISPLAY_DRM || kivo_ui_sys_render_enabled()
                   ? 0
                   : kivo_ui_statusbar_height();
    if (prot < 0) prot = 0;
    if (prot > g_yres) prot = g_yres;
    // Under DRM the buffer drawn now last saw the frame before the previous
    // one: it takes that frame's rectangles too (once, when either is whole).
    const bool drm = g_display == KIVO_DISPLAY_DRM;
    const bool whole = g_dirty_full != 0 || (drm && g_prev_full);
    copy_dirty(g_dirty, g_ndirty, whole, prot);
    if (drm) {
      if (!whole) copy_dirty(g_prev_dirty, g_prev_ndirty, false, prot);
      std::memcpy(g_prev_dirty, g_dirty, sizeof g_dirty);
      g_prev_ndirty = g_ndirty;
      g_prev_full = g_dirty_full != 0;
      drm_flip();
    }
    refresh_governor(platform::now_ms() - t0, interval);
  }

  perf_after_copy(copy_t0 ? perf_clock_us() - copy_t0 : 0);
  g_last_present_ms = t;
  g_frames_presented.fetch_add(1, std::memory_order_relaxed);
  if (g_dump_path) dump_ppm();
  dirty_reset();
}

}  // namespace

bool present_composed(void (*row)(int y, uint8_t* dst, void* user), void* user) {
  // Only a panel that takes the back buffer's rows as they are, the overlay
  // off, no dump, the frame due.
  if (!g_init_ok || !g_back_buf || !g_fb_mem || g_flush_hold || g_rot != 0 || g_out_shift ||
      g_display == KIVO_DISPLAY_DRM || g_dump_path || perf_clock_us() != 0 || g_fb_dev_line != g_line ||
      g_fb_dev_rows < g_yres)
    return false;
  const uint64_t t = platform::now_ms();
  if (!g_refresh_always_max && g_last_present_ms != 0 && t - g_last_present_ms < frame_interval())
    return false;
  wait_vsync();
  g_synced = true;
  int prot = kivo_ui_sys_render_enabled() ? 0 : kivo_ui_statusbar_height();
  prot = std::clamp(prot, 0, g_yres);
  const int band = std::min(kStatusBarRows, g_yres);
  const size_t line = (size_t)g_line;
  // The status bar's rows into the back buffer, where present draws the bar
  // over them; the rest straight into the panel, each pixel written once.
  for (int y = 0; y < band; y++) row(y, g_back_buf + (size_t)y * line, user);
  for (int y = std::max(band, prot); y < g_yres; y++) row(y, g_fb_mem + (size_t)y * line, user);
  // What present draws over every frame (the overlay, the status bar) is
  // drawn over this one and copied by itself.
  dirty_reset();
  dirty_add(0, 0, g_xres, band);
  present(true);
  return true;
}

namespace {

// The panel's turn: KIVO_UI_ROTATE, else the settings key display.rotate;
// anything but 0, 90, 180 or 270 is refused with a line and taken as 0.
int read_rotation() {
  char v[32] = "";
  const char* env = std::getenv("KIVO_UI_ROTATE");
  if (env)
    std::snprintf(v, sizeof v, "%s", env);
  else if (!platform::sys().settings_lookup(platform::kSettingsPath, "display.rotate", v, sizeof v))
    return 0;
  if (!v[0]) return 0;
  for (int r : {0, 90, 180, 270}) {
    char want[8];
    std::snprintf(want, sizeof want, "%d", r);
    if (!std::strcmp(v, want)) return r;
  }
  kivo_log(KIVO_LOG_WARN, "display: rotation \"%s\" refused (0, 90, 180 or 270); not turned", v);
  return 0;
}

// The terminal's switch signals (async-signal-safe: an ioctl and flags).
void on_vt_away() {
  if (const platform::drm_ops* d = platform::current().drm; d && d->release) d->release();
  g_vt_away.store(true);
}
void on_vt_back() {
  g_vt_away.store(false);
  g_vt_back.store(true);
}

void release_device() {
  if (g_display == KIVO_DISPLAY_DRM) {
    platform::current().drm->close();
    g_drm_buf[0] = g_drm_buf[1] = nullptr;
    g_drm_lost = g_drm_told = false;
    g_vt_away.store(false);
    g_vt_back.store(false);
  } else {
    if (g_fb_mem) platform::fb().unmap(g_fb_mem, g_fb_len);
    if (g_fb_fd >= 0) platform::fb().close(g_fb_fd);
  }
  g_fb_mem = nullptr;
  g_fb_len = 0;
  g_fb_fd = -1;
  g_fb_dev_line = 0;
  g_fb_dev_rows = 0;
  g_out_shift = 0;
  g_display = KIVO_DISPLAY_NONE;
}

// Opens and maps the framebuffer; on any failure nothing is kept, the
// surface stays off-screen and the reason is returned (null when mapped).
const char* open_fbdev(bool* absent) {
  const platform::fb_ops& ops = platform::fb();
  errno = 0;
  const int fd = ops.open(platform::kFbPath);
  *absent = fd < 0 && errno == ENOENT;
  if (fd < 0) return errno ? std::strerror(errno) : "cannot open";
  platform::fb_screen s{};
  if (ops.query(fd, &s) != 0) {
    ops.close(fd);
    return "the screen information requests failed";
  }
  // The device's geometry is taken even when the mapping below fails.
  g_xres = s.xres;
  g_yres = s.yres;
  g_bpp = s.bits_per_pixel;
  const int line = s.line_length != 0 ? s.line_length : g_bpp / 8 * s.xres;
  if (g_bpp != 16 && g_bpp != 32) g_bpp = 16;
  if (line <= 0 || s.yres <= 0) {
    ops.close(fd);
    return "it reports an empty geometry";
  }
  const size_t len = (size_t)line * (size_t)s.yres;
  uint8_t* mem = ops.map(fd, len);
  if (!mem) {
    ops.close(fd);
    return "the mapping failed";
  }
  g_fb_fd = fd;
  g_fb_mem = mem;
  g_fb_len = len;
  g_fb_dev_line = line;
  g_fb_dev_rows = s.yres;
  g_out_shift = g_bpp == 32 && s.red_offset == 16 && s.blue_offset == 0 ? 8 : 0;
  if (g_rot == 90 || g_rot == 270) std::swap(g_xres, g_yres);  // the app keeps its upright surface
  g_display = KIVO_DISPLAY_FBDEV;
  return nullptr;
}

// Sets up the backend's DRM card; null when it shows buffer 0, else why not.
const char* open_drm() {
  static char why[160];
  const platform::drm_ops* d = platform::current().drm;
  if (!d) return "no DRM card in this backend";
  platform::drm_screen scr;
  uint8_t* bufs[2] = {nullptr, nullptr};
  why[0] = '\0';
  if (!d->open(platform::kDrmPath, &scr, bufs, why, sizeof why))
    return why[0] ? why : "cannot set it up";
  g_xres = scr.width;
  g_yres = scr.height;
  g_bpp = 32;  // the buffers are XRGB8888, as the 32 bpp surface
  g_drm_buf[0] = bufs[0];
  g_drm_buf[1] = bufs[1];
  g_drm_back = 1;
  g_fb_mem = bufs[1];
  g_fb_dev_line = scr.pitch;
  g_fb_dev_rows = scr.height;
  g_out_shift = 8;  // 0xRRGGBBFF words into XRGB8888
  g_fb_len = (size_t)scr.pitch * (size_t)scr.height;
  g_prev_ndirty = 0;
  g_prev_full = true;
  if (g_rot == 90 || g_rot == 270) std::swap(g_xres, g_yres);
  g_display = KIVO_DISPLAY_DRM;
  return nullptr;
}

// fbdev whenever its node is there; DRM when it is not (or when asked for).
// Null on success, else the reasons, for the no-display line.
const char* open_device(const char* choice) {
  static char why[400];
  const bool fbdev_only = choice && !std::strcmp(choice, "fbdev");
  const bool drm_only = choice && !std::strcmp(choice, "drm");
  bool absent = false;
  const char* fb_why = drm_only ? "not asked for" : open_fbdev(&absent);
  if (!fb_why) return nullptr;
  if (fbdev_only || (!drm_only && !absent) || !platform::current().drm) return fb_why;
  const char* drm_why = open_drm();
  if (!drm_why) return nullptr;
  std::snprintf(why, sizeof why, "%s) and no DRM card at %s (%s", fb_why, platform::kDrmPath, drm_why);
  return why;
}

}  // namespace

int display_rotation() { return g_fb_mem ? g_rot : 0; }

void forget_learnt() {
  g_vsync = vsync_req::legacy;
  g_told_offscreen = g_told_font = g_told_dump = false;
}

}  // namespace kivo::gfx

using namespace kivo::gfx;

// ---- Public API -------------------------------------------------------------

extern "C" {

int kivo_ui_init(const kivo_ui_size_t* size) {
  if (g_init_ok) return 0;
  const int req_w = size ? size->width : 0;
  const int req_h = size ? size->height : 0;

  g_rot = read_rotation();
  {
    // Anti-aliased edges when the settings ask for them; else as set (off).
    char aa[8] = "";
    if (platform::sys().settings_lookup(platform::kSettingsPath, "ui.antialias", aa, sizeof aa) && aa[0])
      g_antialias = aa[0] == '1' && aa[1] == '\0';
  }
  const char* choice = std::getenv("KIVO_UI_DISPLAY");
  const bool want_none = choice && !std::strcmp(choice, "none");
  if (choice && *choice && !want_none && std::strcmp(choice, "fbdev") && std::strcmp(choice, "drm"))
    kivo_log(KIVO_LOG_WARN, "display: KIVO_UI_DISPLAY=\"%s\" refused (fbdev, drm or none)", choice);
  const char* no_device = want_none ? "KIVO_UI_DISPLAY=none" : open_device(choice);
  if (no_device && !g_told_offscreen) {
    g_told_offscreen = true;
    // On a device this is a black screen: said as a warning unless the
    // process asked to run off-screen.
    const char* dump_env = std::getenv("KIVO_UI_DUMP");
    const bool asked = want_none || (dump_env && dump_env[0]);
    kivo_log(asked ? KIVO_LOG_INFO : KIVO_LOG_WARN,
             "display: no framebuffer at %s (%s); running off-screen, frames reach only the "
             "back buffer and KIVO_UI_DUMP",
             platform::kFbPath, no_device);
  }
  if (g_fb_mem) platform::console_claim();
  // Under DRM the card is let go while another terminal is shown (it may
  // be another display server's), and taken back with a whole frame.
  if (g_display == KIVO_DISPLAY_DRM && platform::current().drm->release)
    platform::console_watch_switches(on_vt_away, on_vt_back);
  if (!g_fb_mem) {
    if (g_xres < 1 || g_xres > 4096) g_xres = 480;
    if (g_yres < 1 || g_yres > 4096) g_yres = 720;
    if (g_bpp != 16 && g_bpp != 32) g_bpp = 16;
  }
  if (req_w >= 1 && req_w <= 4096) g_xres = req_w;
  if (req_h >= 1 && req_h <= 4096) g_yres = req_h;

  g_line = g_bpp / 8 * g_xres;
  // Cache-line aligned: the wide copies and fills then never split a load
  // or a store across two lines.
  g_back_alloc = static_cast<uint8_t*>(std::malloc((size_t)g_line * (size_t)g_yres + 63));
  g_back_buf = g_back_alloc ? g_back_alloc + (64 - reinterpret_cast<uintptr_t>(g_back_alloc) % 64) % 64
                            : nullptr;
  if (!g_back_buf) {
    release_device();
    return -1;
  }
  g_fb = g_back_buf;
  kivo_font_set_fb(g_xres, g_yres, g_line);
  kivo_ui_reset_clip();
  perf_init();
  g_mfont_ready = font_engine_load();
  if (g_mfont_ready) {
    kivo_gfx_load_multifont();
  } else if (!g_told_font) {
    g_told_font = true;
    kivo_log(KIVO_LOG_WARN,
             "font engine: no font loaded (KIVO_FONT_PNG/KIVO_FONT_IDX, the card and the system "
             "fonts all failed); text is drawn with the built-in font");
  }

  const char* dump = std::getenv("KIVO_UI_DUMP");
  if (dump && dump[0]) g_dump_path = strdup(dump);
  g_dump_refusal_said = false;

  g_init_ok = 1;
  ++g_draw_stamp;
  dirty_full();
  kivo_ui_sys_init();

  const char* fs = std::getenv("KIVO_FULLSCREEN");
  if (fs && fs[0] == '1') kivo_ui_set_fullscreen(1);
  return 0;
}

void kivo_ui_shutdown(void) {
  if (!g_init_ok) return;
  kivo_font_unload();
  release_device();
  platform::console_release();
  std::free(g_back_alloc);
  g_back_alloc = nullptr;
  g_back_buf = nullptr;
  g_fb = nullptr;
  std::free(g_dump_path);
  g_dump_path = nullptr;
  std::free(g_dump_buf);
  g_dump_buf = nullptr;
  g_dump_cap = 0;
  hint_release();
  perf_release();
  g_init_ok = 0;
  g_mfont_ready = 0;
  dirty_reset();
}

int kivo_ui_width(void) { return g_xres; }
int kivo_ui_height(void) { return g_yres; }
uint8_t* kivo_ui_back_buf(void) { return g_init_ok ? g_back_buf : nullptr; }
int kivo_ui_back_buf_pitch(void) { return g_line; }
int kivo_ui_back_buf_bpp(void) { return g_bpp; }
int kivo_gfx_is_device(void) { return g_fb_mem ? 1 : 0; }
int kivo_ui_display_kind(void) { return g_init_ok ? g_display : KIVO_DISPLAY_NONE; }

void kivo_ui_set_clip(int x, int y, int w, int h) {
  const int64_t x1 = w > 0 ? std::min<int64_t>((int64_t)x + w, g_xres) : 0;
  const int64_t y1 = h > 0 ? std::min<int64_t>((int64_t)y + h, g_yres) : 0;
  g_clip_x0 = (int)std::clamp<int64_t>(x, 0, x1 > 0 ? x1 : 0);
  g_clip_y0 = (int)std::clamp<int64_t>(y, 0, y1 > 0 ? y1 : 0);
  g_clip_x1 = (int)std::max<int64_t>(x1, g_clip_x0);
  g_clip_y1 = (int)std::max<int64_t>(y1, g_clip_y0);
  kivo_font_set_clip(g_clip_x0, g_clip_y0, g_clip_x1, g_clip_y1);
}

void kivo_ui_reset_clip(void) { kivo_ui_set_clip(0, 0, g_xres, g_yres); }

void kivo_ui_get_clip(kivo_rect_t* out) {
  if (out) *out = kivo_rect_t{g_clip_x0, g_clip_y0, g_clip_x1 - g_clip_x0, g_clip_y1 - g_clip_y0};
}

void kivo_gfx_mark_dirty(int x, int y, int w, int h) { dirty_add(x, y, w, h); }
void kivo_gfx_mark_full(void) { dirty_full(); }
void kivo_gfx_dirty_reset(void) { dirty_reset(); }
void kivo_gfx_flush_hold(int hold) { g_flush_hold = hold != 0; }

void kivo_ui_flush(void) {
  if (!g_flush_hold) present();
}

void kivo_ui_flush_region(int x, int y, int w, int h) {
  dirty_add(x, y, w, h);
  if (!g_flush_hold) present();
}

int kivo_ui_flush_due_ms(void) {
  if (g_flush_hold || !pending()) return -1;
  if (g_refresh_always_max || g_last_present_ms == 0) return 0;
  const uint64_t since = platform::now_ms() - g_last_present_ms, interval = frame_interval();
  return since >= interval ? 0 : (int)(interval - since);
}

void kivo_ui_flush_wait(void) {
  const int due = kivo_ui_flush_due_ms();
  if (due < 0) return;
  if (due > 0) {
    const timespec ts{due / 1000, (long)(due % 1000) * 1000000L};
    nanosleep(&ts, nullptr);  // at most one frame interval
  }
  // A sleep cut short by a signal, or a clock step, leaves the frame pending:
  // it is presented anyway, so the caller sees it on the display.
  if (!g_flush_hold) present(true);
}

void kivo_ui_set_refresh_rate(int hz) {
  if (hz != 15 && hz != 30 && hz != 60) return;
  g_refresh_rate_cfg = hz;
  g_eff_rate = hz;
}

void kivo_ui_set_refresh_always_max(int on) { g_refresh_always_max = on != 0; }
int kivo_ui_effective_rate(void) { return g_eff_rate; }
uint64_t kivo_ui_frames_presented(void) { return g_frames_presented.load(std::memory_order_relaxed); }
uint64_t kivo_ui_time_ms(void) { return platform::now_ms(); }

}  // extern "C"
