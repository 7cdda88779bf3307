// kivo-sim: the desktop simulator. The app runs unchanged on a thread of
// its own against a third platform backend: the host twin's nodes, files,
// clock and touch pipe, and a display of our own (a 480 x 720 memory
// "framebuffer" whose every present we see through the vsync request).
// Gestures become the kernel input records the device's touch panel sends,
// so the SDK's reader classifies them exactly as on the device.
//
// The main thread either runs the window (window.cpp) or, with --shot,
// nothing but the gesture player, and writes PNG pictures of what was
// presented, with the status band the system shell draws on the device.
//
// Sections: Display; Composite; Touch; Script; App.
#include "sim.h"
#include "sim_internal.h"

#include <linux/input.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_easy_font.h>

#include "kivo_ui.h"
#include "input/internal.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/settings_file.h"
#include "platform/sysfs.h"

using namespace kivo;

namespace sim {

// ---- Display ----------------------------------------------------------------

namespace {

constexpr int kFbHandle = 1 << 20;  // never a real descriptor: only our ops see it

int g_bpp = 16;
std::vector<uint8_t> g_fb;
std::atomic<uint64_t> g_presents{0};
std::atomic<uint64_t> g_first_present_ms{0};
std::atomic<uint64_t> g_last_present_ms{0};

int fb_open(const char*) { return kFbHandle; }

int fb_query(int, platform::fb_screen* s) {
  s->xres = kWidth;
  s->yres = kHeight;
  s->bits_per_pixel = g_bpp;
  s->line_length = kWidth * g_bpp / 8;
  return 0;
}

uint8_t* fb_map(int, size_t len) {
  g_fb.assign(len, 0);
  return g_fb.data();
}

void fb_unmap(uint8_t*, size_t) {}

// Called once per present, right before the copy.
int fb_vsync(int) {
  const uint64_t now = platform::host::now_ms();
  uint64_t none = 0;
  g_first_present_ms.compare_exchange_strong(none, now);
  g_last_present_ms.store(now);
  g_presents.fetch_add(1);
  return 0;
}

void fb_close(int) {}

constexpr platform::fb_ops kFb{fb_open, fb_query, fb_map, fb_unmap, fb_vsync, fb_close, fb_vsync};

// When the app's reader first opened the touch panel (0: not yet).
std::atomic<uint64_t> g_touch_opened_ms{0};

int touch_open(int index) {
  const int fd = platform::host::evdev_ops().open(index);
  uint64_t none = 0;
  if (fd >= 0) g_touch_opened_ms.compare_exchange_strong(none, platform::host::now_ms());
  return fd;
}

const platform::evdev_ops& sim_evdev() {
  static const platform::evdev_ops e = [] {
    platform::evdev_ops ops = platform::host::evdev_ops();
    ops.open = touch_open;
    return ops;
  }();
  return e;
}

const platform::backend& sim_backend() {
  static const platform::backend b{"sim",
                                   &kFb,
                                   &sim_evdev(),
                                   &platform::host::sys_ops(),
                                   platform::host::now_ms,
                                   platform::kNotifySocketPath};
  return b;
}

// ---- Composite --------------------------------------------------------------

void fill(std::vector<uint8_t>& rgb, int x0, int y0, int w, int h, uint32_t c) {
  for (int y = y0 < 0 ? 0 : y0; y < y0 + h && y < kHeight; ++y)
    for (int x = x0 < 0 ? 0 : x0; x < x0 + w && x < kWidth; ++x) {
      uint8_t* p = &rgb[((size_t)y * kWidth + x) * 3];
      p[0] = (uint8_t)(c >> 16);
      p[1] = (uint8_t)(c >> 8);
      p[2] = (uint8_t)c;
    }
}

// Text in the simulator's own small font (the shell's band and the counter
// are not the app's, so they do not use the SDK's text).
int text(std::vector<uint8_t>& rgb, int x, int y, const char* s, int scale, uint32_t c) {
  char quads[16 * 4 * 64 * 4];  // a local: the window and the player both draw
  unsigned char col[4] = {255, 255, 255, 255};
  const int n = stb_easy_font_print(0, 0, const_cast<char*>(s), col, quads, sizeof quads);
  for (int i = 0; i < n; ++i) {
    const float* v0 = reinterpret_cast<const float*>(quads + (size_t)i * 64);
    const float* v2 = reinterpret_cast<const float*>(quads + (size_t)i * 64 + 32);
    fill(rgb, x + (int)v0[0] * scale, y + (int)v0[1] * scale, (int)(v2[0] - v0[0]) * scale,
         (int)(v2[1] - v0[1]) * scale, c);
  }
  return stb_easy_font_width(const_cast<char*>(s)) * scale;
}

// The band the system shell draws over the top rows in application mode:
// 28 rows normally, a 4-row strip when the app collapsed it, nothing in
// fullscreen. An app in system mode draws its own band.
// The band's clock when --clock set it (pictures that a test compares must
// not change with the time of day); empty: the wall clock.
std::string g_clock;

void draw_band(std::vector<uint8_t>& rgb) {
  if (kivo_ui_sys_render_enabled()) return;
  std::string mode;
  platform::host::node(platform::kSbarModeFile, &mode);
  if (mode == "2") return;
  if (mode == "1") {
    fill(rgb, 0, 0, kWidth, 4, 0x303030);
    return;
  }
  fill(rgb, 0, 0, kWidth, 28, 0x000000);
  const time_t t = std::time(nullptr);
  struct tm lt;
  char clock[16] = "--:--";
  if (!g_clock.empty())
    std::snprintf(clock, sizeof clock, "%s", g_clock.c_str());
  else if (localtime_r(&t, &lt))
    std::snprintf(clock, sizeof clock, "%02d:%02d", lt.tm_hour, lt.tm_min);
  text(rgb, 10, 5, clock, 2, 0xFFFFFF);
  char batt[32];
  platform::host::node(platform::kBatteryCapacity, &mode);
  while (!mode.empty() && (mode.back() == '\n' || mode.back() == '\r')) mode.pop_back();
  std::snprintf(batt, sizeof batt, "%s%%", mode.c_str());
  text(rgb, kWidth - 10 - stb_easy_font_width(batt) * 2, 5, batt, 2, 0xFFFFFF);
}

}  // namespace

uint64_t presents() { return g_presents.load(); }

void composite(std::vector<uint8_t>& rgb, const overlay* ov) {
  rgb.resize((size_t)kWidth * kHeight * 3);
  const uint8_t* src = g_fb.data();
  if (g_fb.empty()) {
    std::memset(rgb.data(), 0, rgb.size());
  } else {
    uint8_t* out = rgb.data();
    for (size_t i = 0, n = (size_t)kWidth * kHeight; i < n; ++i, out += 3) {
      if (g_bpp == 32) {
        uint32_t p;
        std::memcpy(&p, src + i * 4, 4);
        out[0] = (uint8_t)(p >> 24);
        out[1] = (uint8_t)(p >> 16);
        out[2] = (uint8_t)(p >> 8);
      } else {
        uint16_t p;
        std::memcpy(&p, src + i * 2, 2);
        const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        out[0] = (uint8_t)(r << 3 | r >> 2);
        out[1] = (uint8_t)(g << 2 | g >> 4);
        out[2] = (uint8_t)(b << 3 | b >> 2);
      }
    }
  }
  draw_band(rgb);
  if (ov && ov->counter) {
    char line[64];
    std::snprintf(line, sizeof line, "frames %llu  %d/s", (unsigned long long)ov->frames,
                  ov->per_second);
    const int w = stb_easy_font_width(line) * 2 + 12;
    fill(rgb, kWidth - w - 6, 34, w, 26, 0x202020);
    text(rgb, kWidth - w, 40, line, 2, 0x40FF40);
  }
}

bool settled_frame(std::vector<uint8_t>& rgb, const overlay* ov) {
  // The copy follows the vsync request at once; a frame whose request came
  // 2 ms ago has been copied.
  if (platform::host::now_ms() - g_last_present_ms.load() < 2) return false;
  composite(rgb, ov);
  return true;
}

bool write_png(const std::string& path, const std::vector<uint8_t>& rgb, std::string* why) {
  int len = 0;
  unsigned char* png = stbi_write_png_to_mem(rgb.data(), kWidth * 3, kWidth, kHeight, 3, &len);
  if (!png) {
    *why = "cannot write " + path + ": out of memory";
    return false;
  }
  const bool ok = write_whole_file(path, png, (size_t)len, why);
  free(png);
  return ok;
}

// ---- Touch ------------------------------------------------------------------

namespace {

// Written by the window's thread and the player's.
std::mutex g_record_mu;
std::FILE* g_record = nullptr;
uint64_t g_record_last = 0;

bool g_record_start = false;  // the time of the first frame is still to be taken

int g_record_errno = 0;  // the first write to the record that failed

// Appends the step to the record, after the pause since the one before, in
// the script form that --script reads back as the same steps.
void record(step::kind k, int a = 0, int b = 0) {
  std::lock_guard<std::mutex> lock(g_record_mu);
  if (!g_record || g_record_errno) return;
  const uint64_t now = platform::host::now_ms();
  if (g_record_start) {
    g_record_start = false;
    g_record_last = g_last_present_ms.load() ? g_first_present_ms.load() : now;
  }
  std::string text;
  if (g_record_last != 0 && now > g_record_last) text = format_pause(now - g_record_last);
  g_record_last = now;
  step s;
  s.k = k;
  s.a[0] = a;
  s.a[1] = b;
  text += format_step(s);
  if (std::fputs(text.c_str(), g_record) < 0 || std::fflush(g_record) != 0)
    g_record_errno = errno ? errno : EIO;
}

// How long a record waits for room in the touch pipe: an app that reads
// nothing for this long has stopped taking input, and the step fails.
constexpr uint64_t kTouchWaitMs = 2000;
std::atomic<bool> g_touch_lost{false};

void send(uint16_t type, uint16_t code, int32_t value) {
  if (g_touch_lost.load()) return;  // the rest of the gesture would mean nothing
  const uint64_t until = platform::host::now_ms() + kTouchWaitMs;
  while (!platform::host::touch_send(type, code, value)) {
    if (platform::host::now_ms() >= until || app_done()) {
      g_touch_lost.store(true);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void syn() { send(EV_SYN, SYN_REPORT, 0); }

// The simulated panel reports 0 .. kPanelMax on both axes, as many real
// controllers do, so the app maps it to the screen as it maps a device's.
constexpr int kPanelMax = 4095;
int panel_x(int x) { return (int)(((int64_t)x * kPanelMax + (kWidth - 1) / 2) / (kWidth - 1)); }
int panel_y(int y) { return (int)(((int64_t)y * kPanelMax + (kHeight - 1) / 2) / (kHeight - 1)); }

}  // namespace

bool touch_ready() { return platform::host::touch_send(EV_SYN, SYN_REPORT, 0); }

void touch_down(int x, int y) {
  record(step::down, x, y);
  send(EV_KEY, BTN_TOUCH, 1);
  send(EV_ABS, ABS_MT_POSITION_X, panel_x(x));
  send(EV_ABS, ABS_MT_POSITION_Y, panel_y(y));
  syn();
}

void touch_move(int x, int y) {
  record(step::move, x, y);
  send(EV_ABS, ABS_MT_POSITION_X, panel_x(x));
  send(EV_ABS, ABS_MT_POSITION_Y, panel_y(y));
  syn();
}

void touch_up() {
  record(step::up);
  send(EV_KEY, BTN_TOUCH, 0);
  syn();
}

void key(int code, int value) {
  if (value == 1) record(step::key, code);
  send(EV_KEY, (uint16_t)code, value);
  syn();
}

// ---- Script -----------------------------------------------------------------

namespace {

// Set by SIGTERM, SIGINT or SIGHUP while the steps play, or when the window
// closes: every wait of the player ends at once.
volatile sig_atomic_t g_signal = 0;
std::atomic<bool> g_stop{false};

bool stopping() { return g_signal != 0 || g_stop.load(); }

// Sleeps in slices, so that a long step ends as soon as the app has ended
// or a signal came.
void sleep_ms(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
  for (;;) {
    if (stopping() || app_done()) return;
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
  }
}

void on_signal(int sig) { g_signal = sig; }

}  // namespace

// Waits until no frame has been presented for 50 ms (at most 1 s), so that
// a picture shows the app at rest after the last gesture.
void settle() {
  sleep_ms(100);
  const uint64_t until = platform::host::now_ms() + 1000;
  while (!stopping() && !app_done() && platform::host::now_ms() < until &&
         platform::host::now_ms() - g_last_present_ms.load() < 50)
    sleep_ms(5);
}

// Holds a touch step back until the app takes touches: the run loop starts
// the reader (which opens the panel at once) and then drops every touch for
// its start-up cooldown, as on the device, where that drops the tap that
// launched the app. A script's touches are meant, so none is sent into it.
// The frame of margin covers a UI thread that lost the processor between
// starting the reader and starting the cooldown.
void wait_for_touch_cooldown() {
  uint64_t opened = g_touch_opened_ms.load();
  if (opened == 0) opened = platform::host::now_ms();  // open() has not returned yet
  const uint64_t from = opened + input::kStartupCooldownMs + 16;
  while (platform::host::now_ms() < from && !app_done() && !stopping()) sleep_ms(5);
}

bool play(const std::vector<step>& steps, std::string* why) {
  for (const step& s : steps) {
    if (g_signal) {
      *why = "stopped by signal " + std::to_string((int)g_signal);
      return false;
    }
    if (g_stop.load()) return true;
    if (g_touch_lost.load()) {
      *why = "the app took no touch input for " + std::to_string(kTouchWaitMs) +
             " ms (its touch pipe stayed full)";
      return false;
    }
    if (s.k != step::after && s.k != step::shot) {
      // The first gesture waits for the app's reader to open the panel.
      const uint64_t until = platform::host::now_ms() + 10000;
      while (!touch_ready()) {
        if (stopping()) break;
        if (platform::host::now_ms() >= until || app_done()) {
          *why = "the app never started reading touch input";
          return false;
        }
        sleep_ms(5);
      }
      if (s.k != step::key) wait_for_touch_cooldown();  // keys are delivered in it
    }
    switch (s.k) {
    case step::after: sleep_ms(s.a[0]); break;
    case step::tap:
      touch_down(s.a[0], s.a[1]);
      sleep_ms(50);
      touch_up();
      sleep_ms(50);
      break;
    case step::drag: {
      touch_down(s.a[0], s.a[1]);
      const int n = s.a[4] / 16 > 0 ? s.a[4] / 16 : 1;
      for (int i = 1; i <= n; ++i) {
        sleep_ms(s.a[4] / n);
        if (stopping() || g_touch_lost.load()) break;
        touch_move(drag_at(s.a[0], s.a[2], i, n), drag_at(s.a[1], s.a[3], i, n));
      }
      touch_up();
      sleep_ms(50);
      break;
    }
    case step::down: touch_down(s.a[0], s.a[1]); break;
    case step::move: touch_move(s.a[0], s.a[1]); break;
    case step::up: touch_up(); break;
    case step::key:
      key(s.a[0], 1);
      key(s.a[0], 0);
      break;
    case step::shot: {
      settle();
      std::vector<uint8_t> rgb;
      composite(rgb, nullptr);
      if (!write_png(s.file, rgb, why)) return false;
      break;
    }
    }
  }
  if (g_signal) {
    *why = "stopped by signal " + std::to_string((int)g_signal);
    return false;
  }
  if (g_touch_lost.load()) {
    *why = "the app took no touch input for " + std::to_string(kTouchWaitMs) +
           " ms (its touch pipe stayed full)";
    return false;
  }
  return true;
}

void stop_playing() { g_stop.store(true); }

// ---- App --------------------------------------------------------------------

namespace {

std::atomic<bool> g_app_done{false};
std::atomic<int> g_app_rc{0};

}  // namespace

bool app_done() { return g_app_done.load(); }

// Asks the app to end and waits for it (the request is repeated: an app that
// has not entered its run loop yet would not see one early request).
bool stop_app(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!g_app_done.load()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    kivo_ui_request_exit();
    sleep_ms(20);
  }
  return true;
}

namespace {

// Out of memory (a small address-space limit): say so and stop, where the
// library would have thrown into a program built without exceptions.
void out_of_memory() {
  static const char kMsg[] = "kivo-sim: out of memory\n";
  ssize_t w = write(STDERR_FILENO, kMsg, sizeof kMsg - 1);
  (void)w;
  _exit(1);
}

struct app_start {
  entry_fn entry;
  char** argv;
};

void* app_main(void* arg) {
  const app_start* a = static_cast<const app_start*>(arg);
  g_app_rc.store(a->entry(1, a->argv));
  g_app_done.store(true);
  return nullptr;
}

void usage(std::FILE* f, const char* self) {
  std::fprintf(f,
               "usage: %s [--scale 1|2] [--bpp 16|32] [--settings FILE] [--counter]\n"
               "          [--record FILE] [--shot FILE.png] [--clock HH:MM] [STEP...]\n"
               "steps, played in order:\n"
               "  --after MS                  wait\n"
               "  --tap X,Y                   press and release\n"
               "  --drag X0,Y0,X1,Y1,MS       press, move over MS ms, release\n"
               "  --down X,Y | --move X,Y | --up | --key CODE\n"
               "  --script FILE               the steps of FILE, one a line ('tap 10,20')\n"
               "--shot renders without a window and writes the picture after the steps.\n"
               "--clock shows HH:MM in the status band in place of the time of day.\n"
               "Touch steps wait until the app takes touches (500 ms after its run loop starts).\n"
               "In the window the mouse is the finger; F1 toggles the frame counter and the performance "
               "overlay.\n",
               self);
}

}  // namespace

int run(int argc, char** argv, entry_fn entry) {
  std::set_new_handler(out_of_memory);
  options opt;
  std::vector<step> steps;
  std::string settings;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v, why;
    if (a == "-h" || a == "--help") {
      usage(stdout, argv[0]);
      return 0;
    } else if (a == "--counter") {
      opt.counter = true;
    } else if (a == "--up") {
      steps.push_back(step{step::up, {}, {}});
    } else if (a == "--scale" && value(&v) && (v == "1" || v == "2")) {
      opt.scale = v[0] - '0';
    } else if (a == "--bpp" && value(&v) && (v == "16" || v == "32")) {
      g_bpp = kivo_parse_int(v.c_str(), 0);
    } else if (a == "--shot" && value(&v)) {
      opt.shot = v;
    } else if (a == "--clock" && value(&v) && v.size() == 5 && v[2] == ':' &&
               std::isdigit((unsigned char)v[0]) && std::isdigit((unsigned char)v[1]) &&
               std::isdigit((unsigned char)v[3]) && std::isdigit((unsigned char)v[4])) {
      g_clock = v;
    } else if (a == "--record" && value(&v)) {
      opt.record = v;
    } else if (a == "--settings" && value(&v)) {
      if (!read_text_file(v, kMaxSettingsBytes, &settings, &why)) {
        std::fprintf(stderr, "kivo-sim: %s\n", why.c_str());
        return 2;
      }
    } else if (a == "--script" && value(&v)) {
      if (!load_script(v, &steps, &why)) {
        std::fprintf(stderr, "kivo-sim: %s\n", why.c_str());
        return 2;
      }
    } else if (a.rfind("--", 0) == 0 && value(&v)) {
      step s;
      if (!parse_step(a.substr(2), v, &s, &why)) {
        std::fprintf(stderr, "kivo-sim: %s\n", why.c_str());
        return 2;
      }
      steps.push_back(s);
    } else {
      usage(stderr, argv[0]);
      return 2;
    }
  }

  // The device the app finds: a battery and a Wi-Fi link, no Bluetooth.
  platform::host::set_node(platform::kBatteryCapacity, "87\n");
  platform::host::set_node(platform::kBatteryStatus, "Discharging\n");
  platform::host::set_node(platform::kWlanOperstate, "up\n");
  if (!settings.empty()) platform::host::set_node(platform::kSettingsPath, settings.c_str());
  platform::use(&sim_backend());
  {
    platform::evdev_caps panel = platform::host::touch_screen_caps("kivo-sim panel");
    panel.x = panel.mt_x = {true, 0, 0, kPanelMax};
    panel.y = panel.mt_y = {true, 0, 0, kPanelMax};
    platform::host::touch_describe(0, panel);
  }

  if (!opt.record.empty()) {
    std::string why;
    const int fd = open_output(opt.record, &why);
    if (fd < 0 || !(g_record = fdopen(fd, "w"))) {
      if (fd >= 0) close(fd);
      std::fprintf(stderr, "kivo-sim: %s\n", why.empty() ? "cannot write the record" : why.c_str());
      return 2;
    }
    // The first step waits for the app's first frame, as a replay does.
    g_record_start = true;
  }

  char* app_argv[] = {argv[0], nullptr};
  // pthread_create, not std::thread: its failure is an error to report, not
  // an exception that ends the process.
  app_start start{entry, app_argv};
  pthread_t app;
  if (const int err = pthread_create(&app, nullptr, app_main, &start)) {
    std::fprintf(stderr, "kivo-sim: cannot start the app: %s\n", std::strerror(err));
    return 1;
  }

  int status = 0;
  if (!opt.shot.empty()) {
    // Headless, the player owns the signals that end a run: a long step
    // ends at once and the run stops, non-zero. (The window leaves them to
    // its toolkit, which turns them into a quit.)
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
    std::string why;
    const uint64_t until = platform::host::now_ms() + 10000;
    while (presents() == 0 && !app_done() && platform::host::now_ms() < until) sleep_ms(5);
    if (presents() == 0) why = "the app presented no frame";
    if (why.empty()) {
      steps.push_back(step{step::shot, {}, opt.shot});
      play(steps, &why);
    }
    if (!why.empty()) {
      std::fprintf(stderr, "kivo-sim: %s\n", why.c_str());
      status = 1;
    }
  } else {
    // The app's start-up may still be setting environment variables (hello
    // points the font search with setenv), and the window toolkit reads the
    // environment as it starts; glibc's setenv beside a concurrent getenv can
    // read freed memory. The window opens once the app has shown a frame.
    const uint64_t until = platform::host::now_ms() + 10000;
    while (presents() == 0 && !app_done() && platform::host::now_ms() < until) sleep_ms(5);
    status = window(opt, steps);
  }

  if (!stop_app(3000)) {
    std::fprintf(stderr, "kivo-sim: the app did not end within 3 s of the exit request\n");
    std::fflush(nullptr);
    _exit(status ? status : 1);
  }
  pthread_join(app, nullptr);
  {
    std::lock_guard<std::mutex> lock(g_record_mu);
    if (g_record) {
      if (std::fclose(g_record) != 0 && !g_record_errno) g_record_errno = errno ? errno : EIO;
      if (g_record_errno) {
        std::fprintf(stderr, "kivo-sim: cannot write %s: %s\n", opt.record.c_str(),
                     std::strerror(g_record_errno));
        if (!status) status = 1;
      }
    }
    g_record = nullptr;
  }
  if (g_signal && !status) status = 128 + (int)g_signal;
  // The SDK's reader thread lives until the process ends: end it here,
  // without running static destructors under it.
  std::fflush(nullptr);
  _exit(status ? status : g_app_rc.load());
}

}  // namespace sim
