// The device lane's scenario runner, run inside the guest. It makes the
// touch panel before the app starts (the SDK scans the input nodes once),
// starts the app, plays gestures and reads /dev/fb0 itself: what the user
// would see. Reference pictures are drawn by the same SDK build into this
// process's back buffer, in the device's own pixel format, and never
// presented.
//
//   kdev fbmode XRES_VIRTUAL          widen the line (padding) before any app runs
//   kdev probe                        the probe's checks and final frame
//   kdev minimal KIND                 FLIP reaches the screen without another touch
//   kdev thermostat KIND              the example's widgets take touches and show their changes
//   kdev hello KIND                   taps, demo page, dialog, SIGTERM in a dialog
//   kdev console                      the framebuffer console kept off the app, and back after it
//   kdev turned 90|270 [drm]          hello on a 720 x 480 panel standing upright, with taps
//                                     (drm: on a real scanout, read as shown)
//   kdev panels                       panels of other ranges, turned, losing records,
//                                     plugged in late, and calibrated with kivo-calibrate
//   kdev scanout drm|fbdev            a real scanout device read as shown (QEMU's
//                                     screendump, asked for on /dev/ttyS1): minimal's
//                                     frames equal its dump, hello's taps show
// KIND: single, mt-a, mt-a-late, mt-b. Prints one "PASS ..." or "FAIL ..." line
// per check; the exit status is the number of failures.
//
// Sections: Apps; References; Setup; Scenarios; Panels; Scanout.
#include "fbmem.h"
#include "calibrate.h"
#include "panel.h"

#include <kivo_ui.h>

#include <dirent.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace lane;

constexpr int kStartMs = 20000;   // an app's first frame, under emulation
constexpr int kWaitMs = 4000;     // any later expectation
constexpr int kCooldownMs = 700;  // the run loop drops taps this long after it starts

int g_fails = 0;
std::string g_tag;  // names the guest's screen mode in every line

void report(bool ok, const char* name, const char* fmt = nullptr, ...) {
  char detail[256] = "";
  if (fmt) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(detail, sizeof detail, fmt, ap);
    va_end(ap);
  }
  printf("%s %s %s%s%s\n", ok ? "PASS" : "FAIL", g_tag.c_str(), name, *detail ? ": " : "", detail);
  fflush(stdout);
  if (!ok) g_fails++;
}

bool wait_until(int ms, const std::function<bool()>& ok) {
  const uint64_t end = now_ms() + (uint64_t)ms;
  for (;;) {
    if (ok()) return true;
    if (now_ms() >= end) return false;
    sleep_ms(1);
  }
}

std::string read_file(const char* path) {
  std::string s;
  FILE* f = fopen(path, "rb");
  if (!f) return s;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

// ---- apps -------------------------------------------------------------------

struct app {
  pid_t pid = -1;
  int status = -1;
  std::string out_path;
};

bool app_start(app* a, const char* exe, const char* out_path, std::vector<std::string> env) {
  a->out_path = out_path;
  a->pid = fork();
  if (a->pid < 0) return false;
  if (a->pid == 0) {
    const int fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    execl(exe, exe, (char*)nullptr);
    _exit(127);
  }
  return true;
}

// True when the app ended within `ms`; its wait status in a->status.
bool app_wait(app* a, int ms) {
  if (a->pid < 0) return true;
  const bool done = wait_until(ms, [&] { return waitpid(a->pid, &a->status, WNOHANG) == a->pid; });
  if (done) a->pid = -1;
  return done;
}

void app_kill(app* a) {
  if (a->pid < 0) return;
  kill(a->pid, SIGKILL);
  waitpid(a->pid, &a->status, 0);
  a->pid = -1;
}

bool exited_zero(const app& a) { return WIFEXITED(a.status) && WEXITSTATUS(a.status) == 0; }

std::string status_text(const app& a) {
  char b[64];
  if (WIFEXITED(a.status))
    snprintf(b, sizeof b, "exit status %d", WEXITSTATUS(a.status));
  else if (WIFSIGNALED(a.status))
    snprintf(b, sizeof b, "killed by signal %d", WTERMSIG(a.status));
  else
    snprintf(b, sizeof b, "wait status %d", a.status);
  return b;
}

// The reader thread has the input nodes open: the run loop started, and
// its start-up cooldown (taps dropped) runs from about now.
bool reader_started(const app& a);
// The input nodes the app has open.
int reader_nodes(const app& a) {
  char dir[64];
  snprintf(dir, sizeof dir, "/proc/%d/fd", (int)a.pid);
  DIR* d = opendir(dir);
  if (!d) return 0;
  int n = 0;
  while (dirent* ent = readdir(d)) {
    char path[320], target[128];
    snprintf(path, sizeof path, "%s/%s", dir, ent->d_name);
    const ssize_t len = readlink(path, target, sizeof target - 1);
    if (len <= 0) continue;
    target[len] = 0;
    if (strncmp(target, "/dev/input/event", 16) == 0) n++;
  }
  closedir(d);
  return n;
}

bool reader_started(const app& a) {
  char dir[64];
  snprintf(dir, sizeof dir, "/proc/%d/fd", (int)a.pid);
  DIR* d = opendir(dir);
  if (!d) return false;
  bool open = false;
  while (dirent* ent = readdir(d)) {
    char path[320], target[128];
    snprintf(path, sizeof path, "%s/%s", dir, ent->d_name);
    const ssize_t n = readlink(path, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    if (strncmp(target, "/dev/input/event", 16) == 0) open = true;
  }
  closedir(d);
  return open;
}

// After the first frame: waits for the reader and the cooldown.
bool app_ready(const app& a) {
  if (!wait_until(kStartMs, [&] { return reader_started(a); })) return false;
  sleep_ms(kCooldownMs);
  return true;
}

// The app's own output, shown under a failed scenario.
void show_output(const app& a) {
  if (g_fails == 0) return;
  const std::string out = read_file(a.out_path.c_str());
  size_t from = out.size(), lines = 0;
  while (from > 0 && lines < 12)
    if (out[--from] == '\n' && from + 1 < out.size()) lines++;
  printf("  | %s output (last lines):\n", a.out_path.c_str());
  for (size_t i = from; i < out.size();) {
    const size_t e = out.find('\n', i);
    const std::string line = out.substr(i, e == std::string::npos ? std::string::npos : e - i);
    if (!line.empty()) printf("  | %s\n", line.c_str());
    if (e == std::string::npos) break;
    i = e + 1;
  }
  fflush(stdout);
}

bool log_has(const app& a, const char* line) {
  return read_file(a.out_path.c_str()).find(line) != std::string::npos;
}

int log_count(const app& a, const char* text) {
  const std::string out = read_file(a.out_path.c_str());
  int n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) n++;
  return n;
}

// ---- references -------------------------------------------------------------

// The whole back buffer after `draw`, on a surface cleared to the page
// background.
picture render(const std::function<void()>& draw) {
  kivo_ui_clear(kivo_theme_get()->bg);
  draw();
  picture p;
  p.w = kivo_ui_width();
  p.h = kivo_ui_height();
  p.bpp = kivo_ui_back_buf_bpp();
  p.pitch = (size_t)kivo_ui_back_buf_pitch();
  const uint8_t* b = kivo_ui_back_buf();
  p.px.assign(b, b + p.pitch * (size_t)p.h);
  return p;
}

picture render_widget(kivo_widget_t* w) {
  picture p = render([&] { kivo_widget_draw(w); });
  kivo_widget_free(w);
  return p;
}

picture button(int x, int y, int w, int h, const char* label) {
  return render_widget(kivo_btn_create(x, y, w, h, label));
}

// A colour as this surface stores it.
uint32_t stored(uint32_t rgb) {
  kivo_ui_clear(rgb);
  const uint8_t* b = kivo_ui_back_buf();
  if (kivo_ui_back_buf_bpp() == 16) return (uint32_t)b[0] | (uint32_t)b[1] << 8;
  uint32_t v;
  memcpy(&v, b, 4);
  return v;
}

using rect = area;

bool shows(const fbmem& fb, const picture& pic, rect r) {
  return fb_diff(fb, pic, r.x, r.y, r.w, r.h) == 0;
}

// ---- setup ------------------------------------------------------------------

struct lane_env {
  fbmem fb;
  panel touch;
  int band = 0;  // rows the app leaves to the status-bar owner
};

bool lane_begin(lane_env* e, const char* kind_name) {
  panel_kind kind;
  if (kind_name && !panel_kind_parse(kind_name, &kind)) {
    fprintf(stderr, "kdev: unknown panel kind '%s'\n", kind_name);
    return false;
  }
  if (!fb_open(&e->fb)) {
    report(false, "framebuffer", "cannot open and map /dev/fb0");
    return false;
  }
  const kivo_ui_size_t size = {480, 720};
  if (kivo_ui_init(&size) != 0 || kivo_ui_back_buf_bpp() != e->fb.bpp) {
    report(false, "reference surface", "the SDK did not take the device's format");
    return false;
  }
  e->band = kivo_ui_statusbar_height();
  if (kind_name && !panel_open(&e->touch, kind)) {
    report(false, "touch panel", "cannot create the uinput device");
    return false;
  }
  sleep_ms(100);  // let the input node appear
  fb_guard_fill(e->fb);
  return true;
}

void check_guards(const lane_env& e, const std::string& app_name) {
  std::string where;
  const long n = fb_guard_broken(e.fb, e.band, &where);
  report(n == 0, (app_name + " leaves line padding, status band and spare memory alone").c_str(),
         n ? "%ld bytes written, first: %s" : nullptr, n, where.c_str());
}

// ---- scenarios --------------------------------------------------------------

int run_probe() {
  lane_env e;
  if (!lane_begin(&e, nullptr)) return 1;
  app a;
  unlink("/tmp/repro.ppm");
  app_start(&a, "/bin/probe_backbuf", "/tmp/probe.out", {"KIVO_BACKBUF_OUT=/tmp/probe.back"});
  if (!app_wait(&a, 60000)) {
    app_kill(&a);
    report(false, "probe ends", "still running after 60 s");
    return g_fails;
  }
  const std::string out = read_file("/tmp/probe.out");
  const bool passed = exited_zero(a) && out.find("RESULT: ALL PASS") != std::string::npos;
  report(passed, "probe checks pass on the device", passed ? nullptr : "%s",
         exited_zero(a) ? "no RESULT: ALL PASS line" : status_text(a).c_str());

  picture back;
  if (!picture_load("/tmp/probe.back", &back)) {
    report(false, "probe's checked frame is on screen", "no back buffer written at exit");
  } else {
    int fx = -1, fy = -1;
    const long n = fb_diff(e.fb, back, 0, e.band, e.fb.xres, e.fb.yres - e.band, &fx, &fy);
    report(n == 0, "probe's checked frame is on screen",
           n ? "%ld pixels differ, first at (%d,%d): screen %06X" : nullptr, n, fx, fy,
           n ? fb_rgb(e.fb, fx, fy) : 0u);
  }
  std::string why;
  const long d = fb_diff_ppm(e.fb, read_file("/tmp/repro.ppm"), e.band, &why);
  report(d == 0, "probe's dump equals the screen", d ? "%ld pixels differ; %s" : nullptr, d,
         why.c_str());
  check_guards(e, "probe");
  show_output(a);
  return g_fails;
}

int run_minimal(const char* kind) {
  lane_env e;
  if (!lane_begin(&e, kind)) return 1;
  const rect sw = {212, 400, 52, 32};  // the switch (track and thumb)
  const picture flip = button(140, 300, 200, 64, "FLIP");
  const picture off = render_widget(kivo_switch_create(212, 400, 0));
  const picture on = render_widget(kivo_switch_create(212, 400, 1));
  const std::string name = std::string("minimal/") + kind;

  app a;
  app_start(&a, "/bin/minimal", "/tmp/minimal.out", {});
  const bool up = wait_until(kStartMs, [&] {
    return shows(e.fb, flip, {144, 304, 192, 56}) && shows(e.fb, off, sw);
  });
  report(up, (name + " first frame").c_str(), up ? nullptr : "FLIP and the switch never showed");
  if (!up || !app_ready(a)) {
    if (up) report(false, (name + " input reader starts").c_str(), "no input node open");
    app_kill(&a);
    show_output(a);
    return g_fails;
  }

  // Each tap's change must show by itself, no later event to push it out,
  // within two frame intervals. The clock starts at the first frame that
  // shows the release (the button's pressed look gone): the run loop drew
  // the switch in the same pass, so from there on only the held-back present
  // is timed, not the emulated input path (5-20 ms under TCG). Without that
  // frame it starts at the release itself. The longest pause between two of
  // our screen reads is added: it bounds how late we can see a frame, and it
  // grows when the guest is starved of CPU, as the app then is too.
  // A host busy enough to stall the guest can make one tap late; a second
  // late one, or a change that never shows, fails.
  const rect btn = {144, 304, 192, 56};
  const int budget = 2 * (1000 / 60);
  int worst = 0, worst_total = 0, worst_gap = 0, on_time = 0, late = 0, late_ms = 0, late_gap = 0;
  int never_at = 0;
  for (int i = 0; on_time < 4 && late < 2 && !never_at; i++) {
    const picture& want = i % 2 == 0 ? on : off;
    panel_down(&e.touch, 240, 332);
    const bool pressed_look = wait_until(300, [&] { return !shows(e.fb, flip, btn); });
    sleep_ms(50);
    uint64_t released = 0, unpressed = 0, seen = 0, last_read = 0;
    int gap = 0;
    panel_up(&e.touch, &released);
    wait_until(1000, [&] {
      const uint64_t t = now_ms();
      if (last_read && (int)(t - last_read) > gap) gap = (int)(t - last_read);
      last_read = t;
      if (pressed_look && !unpressed && shows(e.fb, flip, btn)) unpressed = t;
      if (!shows(e.fb, want, sw)) return false;
      seen = t;
      if (!unpressed) unpressed = pressed_look ? t : released;
      return true;
    });
    const int took = seen ? (int)(seen - unpressed) : -1;
    const int total = seen ? (int)(seen - released) : -1;
    if (took < 0) {
      never_at = i + 1;
    } else if (took > budget + gap) {
      late++;
      late_ms = took;
      late_gap = gap;
    } else {
      on_time++;
      if (took > worst) worst = took;
      if (gap > worst_gap) worst_gap = gap;
      if (total > worst_total) worst_total = total;
    }
    sleep_ms(150);
  }
  const std::string flip_check = name + " FLIP shows within two frame intervals";
  if (never_at)
    report(false, flip_check.c_str(), "tap %d: the switch never changed on screen", never_at);
  else if (late > 1)
    report(false, flip_check.c_str(),
           "two taps late, the last %d ms after the frame that showed the release (reads %d ms apart)",
           late_ms, late_gap);
  else
    report(true, flip_check.c_str(),
           "worst %d ms after the release's frame, %d ms after the release (reads up to %d ms apart)%s",
           worst, worst_total, worst_gap, late ? "; one tap late on a stalled guest" : "");

  panel_drag(&e.touch, 5, 300, 165, 300, 16, 8);  // back swipe: quit
  const bool ended = app_wait(&a, kWaitMs);
  if (!ended) app_kill(&a);
  report(ended && exited_zero(a), (name + " back swipe ends it with status 0").c_str(),
         ended && exited_zero(a) ? nullptr : "%s", ended ? status_text(a).c_str() : "still running");

  // vfb answers neither vsync request, and minimal has no font engine: each
  // fallback is said once, not once per frame.
  const std::string out = read_file(a.out_path.c_str());
  const auto times = [&](const char* text) {
    int n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) n++;
    return n;
  };
  const int vsync = times("takes neither vsync request"), font = times("font engine: no font loaded");
  report(vsync == 1 && font == 1, (name + " says once that it has no vsync and no font engine").c_str(),
         vsync == 1 && font == 1 ? nullptr : "%d vsync lines, %d font lines", vsync, font);
  check_guards(e, name);
  show_output(a);
  panel_close(&e.touch);
  return g_fails;
}

int run_hello(const char* kind) {
  lane_env e;
  if (!lane_begin(&e, kind)) return 1;
  const kivo_palette_t* pal = kivo_theme_get();
  const int h = e.band;
  const std::string name = std::string("hello/") + kind;
  const auto check = [&](bool ok, const char* what, const char* detail = nullptr) {
    report(ok, (name + " " + what).c_str(), detail ? "%s" : nullptr, detail);
    return ok;
  };
  const rect tap_me = {124, 304, 232, 56};
  std::vector<picture> counts;
  counts.push_back(button(120, 300, 240, 64, "TAP ME"));
  for (int i = 1; i <= 4; i++) {
    char label[16];
    snprintf(label, sizeof label, "TAPPED x%d", i);
    counts.push_back(button(120, 300, 240, 64, label));
  }
  const uint32_t bg = stored(pal->bg), primary = stored(pal->primary);
  const int th = kivo_ui_text_height((int)pal->title_size);

  app a;
  app_start(&a, "/bin/hello", "/tmp/hello.out", {"KIVO_IPC_SOCK=/tmp/no-launcher.sock"});
  const auto shown_count = [&] {
    for (size_t i = 0; i < counts.size(); i++)
      if (shows(e.fb, counts[i], tap_me)) return (int)i;
    return -1;
  };
  if (!check(wait_until(kStartMs, [&] { return shown_count() == 0; }), "first frame shows TAP ME") ||
      !check(app_ready(a), "input reader starts")) {
    app_kill(&a);
    show_output(a);
    return g_fails;
  }

  // The first of three taps is held until the button shows it pressed: the
  // press redraws the button, and only the button (no other page's painters).
  const picture home = fb_snapshot(e.fb);
  panel_down(&e.touch, 240, 330);
  const bool pressed = wait_until(kWaitMs, [&] { return shown_count() != 0; });
  sleep_ms(150);
  int ox = -1, oy = -1;
  const long outside = fb_diff_outside(e.fb, home, {120, 300, 240, 64}, h, &ox, &oy);
  char where[96];
  snprintf(where, sizeof where, "%ld pixels changed outside it, first at (%d,%d)", outside, ox, oy);
  check(pressed && outside == 0, "holding TAP ME redraws only the button",
        !pressed  ? "the button never showed the press"
        : outside ? where
                  : nullptr);
  panel_up(&e.touch);
  sleep_ms(150);
  // The same spot twice more: the panel sends no new coordinates after the
  // first tap on most panels.
  for (int i = 0; i < 2; i++) {
    panel_tap(&e.touch, 240, 330);
    sleep_ms(150);
  }
  const bool x3 = wait_until(kWaitMs, [&] { return shown_count() == 3; });
  char seen[48];
  snprintf(seen, sizeof seen, "the button shows count %d", shown_count());
  check(x3, "three taps at one spot show TAPPED x3", x3 ? nullptr : seen);

  // Demo page: the switch (on, primary track) at scroll 0, then 200 px up.
  panel_tap(&e.touch, 240, 582);
  const bool demo = wait_until(kWaitMs,
                               [&] { return fb_count(e.fb, 16, h + 288, 56, 32, primary) > 50; });
  check(demo, "WIDGETS DEMO opens the demo page");

  // Pinyin on the keyboard: 你好，世界 typed into the demo page's text field.
  if (demo) {
    const uint32_t bar = stored(pal->surface_container_high);
    panel_tap(&e.touch, 240, h + 426);
    const bool kb = wait_until(kWaitMs, [&] { return fb_raw(e.fb, 240, 421) == bar; });
    sleep_ms(200);
    struct {
      int x, y;
    } const keys[] = {{362, 680},                                                  // 中/EN
                      {264, 632}, {360, 536}, {264, 584}, {24, 584},  {408, 536},  // n i h a o
                      {194, 680}, {26, 488},                                       // space, ，
                      {72, 584},  {264, 584}, {360, 536}, {312, 584}, {360, 536},
                      {120, 536},               // s h i j i e
                      {194, 680}, {432, 680}};  // space, OK
    for (const auto& k : keys) {
      panel_tap(&e.touch, k.x, k.y);
      sleep_ms(80);
    }
    check(kb && wait_until(kWaitMs, [&] { return log_has(a, "demo text field: 你好，世界\n"); }),
          "pinyin types 你好，世界 into the text field", kb ? nullptr : "the keyboard never showed");
    sleep_ms(300);
  }
  panel_drag(&e.touch, 240, 500, 240, 300, 20, 8);
  const int sy = h + 288 - 200;
  check(demo && wait_until(kWaitMs,
                           [&] {
                             return fb_count(e.fb, 16, sy, 56, 32, primary) > 50 &&
                                    fb_count(e.fb, 16, h + 288, 56, 32, primary) == 0;
                           }),
        "the demo page follows a drag");
  panel_drag(&e.touch, 240, 500, 240, 400, 10, 8);  // scroll 300: the DIALOG button
  sleep_ms(300);

  // The dialog dims the page; its preselected row answers one tap.
  const int by = h - 300 + 850 + 22;
  const int card_h = th + 3 * 48 + 60;
  const int row1 = (720 - card_h) / 2 + th + 36 + 48;
  const auto dimmed = [&] { return fb_raw(e.fb, 472, 400) != bg; };
  panel_tap(&e.touch, 120, by);
  // Dimmed page, and the card drawn over the dimming.
  const int card_top = (720 - card_h) / 2;
  const bool open = wait_until(
      kWaitMs, [&] { return dimmed() && fb_raw(e.fb, 240, card_top + 8) != fb_raw(e.fb, 472, 400); });
  check(open, "DIALOG's dialog reaches the screen");
  sleep_ms(200);
  panel_tap(&e.touch, 240, row1 + 24);
  check(open && wait_until(kWaitMs, [&] { return log_has(a, "dialog result=1\n") && !dimmed(); }),
        "the dialog answers a tap and the page comes back");

  // SIGTERM while the dialog waits for an answer.
  sleep_ms(200);
  panel_tap(&e.touch, 120, by);
  const bool again = wait_until(kWaitMs, dimmed);
  check(again, "DIALOG opens a second time");
  sleep_ms(200);
  kill(a.pid, SIGTERM);
  const bool ended = app_wait(&a, kWaitMs);
  if (!ended) app_kill(&a);
  const bool clean = again && ended && exited_zero(a);
  check(clean, "SIGTERM inside a dialog ends it with status 0",
        clean    ? nullptr
        : !again ? "no dialog was open"
        : ended  ? status_text(a).c_str()
                 : "still running after SIGTERM");
  check_guards(e, name);
  show_output(a);
  panel_close(&e.touch);
  return g_fails;
}

// ---- panels -----------------------------------------------------------------

// hello on a panel of another kind: TAP ME's count read off the screen.
struct hello_screen {
  std::vector<picture> counts;
  const rect tap_me = {124, 304, 232, 56};
  hello_screen() {
    counts.push_back(button(120, 300, 240, 64, "TAP ME"));
    for (int i = 1; i <= 6; i++) {
      char label[16];
      snprintf(label, sizeof label, "TAPPED x%d", i);
      counts.push_back(button(120, 300, 240, 64, label));
    }
  }
  // The count shown, -1 for none (the button held, or another page).
  int count(const fbmem& fb) const {
    for (size_t i = 0; i < counts.size(); i++)
      if (shows(fb, counts[i], tap_me)) return (int)i;
    return -1;
  }
};

bool hello_start(app* a, const lane_env& e, const hello_screen& hs, std::vector<std::string> env) {
  env.push_back("KIVO_IPC_SOCK=/tmp/no-launcher.sock");
  env.push_back("KIVO_TOUCH_CALIBRATION=");
  app_start(a, "/bin/hello", "/tmp/hello.out", env);
  return wait_until(kStartMs, [&] { return hs.count(e.fb) == 0; });
}

void hello_end(app* a) {
  kill(a->pid, SIGTERM);
  if (!app_wait(a, kWaitMs)) app_kill(a);
}

bool count_is(const lane_env& e, const hello_screen& hs, int n) {
  return wait_until(kWaitMs, [&] { return hs.count(e.fb) == n; });
}

int run_panels() {
  lane_env e;
  if (!lane_begin(&e, nullptr)) return 1;
  const hello_screen hs;
  char detail[96];
  const auto seen = [&](const char* what) {
    snprintf(detail, sizeof detail, "%s; the button shows count %d", what, hs.count(e.fb));
    return detail;
  };

  // A 0..4095 panel with slots: taps land on TAP ME, the log names it.
  {
    panel p;
    panel_geom g;
    g.max_x = g.max_y = 4095;
    if (!panel_open_as(&p, panel_kind::mt_b, g)) {
      report(false, "panels: 0..4095 panel", "cannot create the uinput device");
      return g_fails;
    }
    sleep_ms(100);
    app a;
    const bool up = hello_start(&a, e, hs, {}) && app_ready(a);
    report(up, "panels/4095 hello starts on a 0..4095 panel");
    if (!up) {
      app_kill(&a);
      show_output(a);
      return g_fails;
    }
    panel_tap(&p, 150, 320);
    sleep_ms(150);
    panel_tap(&p, 340, 350);
    {
      const bool ok = count_is(e, hs, 2);
      report(ok, "panels/4095 taps near TAP ME's corners land on it", ok ? nullptr : "%s",
             seen("two taps"));
    }
    report(log_has(a, "x 0..4095, y 0..4095, 5 slots, mapped to the screen"),
           "panels/4095 the log names the panel and its ranges");

    // Records lost while the app is stopped: a lift (the press seen, the
    // button held), then a press.
    panel_down(&p, 240, 330);
    const bool down = wait_until(kWaitMs, [&] { return hs.count(e.fb) == -1; });
    kill(a.pid, SIGSTOP);
    sleep_ms(50);  // every thread stopped
    panel_up(&p);
    panel_fill(&p, 300);
    kill(a.pid, SIGCONT);
    const bool lift = down && count_is(e, hs, 3);
    const int drops = log_count(a, "records lost (SYN_DROPPED)");
    report(lift && drops == 1, "panels/dropped a lost lift ends the touch: no held button", "%s",
           !down        ? "the press never showed"
           : !lift      ? seen("after the burst")
           : drops == 1 ? "the drop was logged"
                        : "no drop logged");
    kill(a.pid, SIGSTOP);
    sleep_ms(50);
    panel_down(&p, 240, 330);
    panel_fill(&p, 300);
    kill(a.pid, SIGCONT);
    const bool held = wait_until(kWaitMs, [&] { return hs.count(e.fb) == -1; });
    sleep_ms(100);
    panel_up(&p);
    const bool press = held && count_is(e, hs, 4);
    const bool dropped = log_count(a, "records lost (SYN_DROPPED)") == 2;
    report(press && dropped, "panels/dropped a lost press starts the touch, its lift taps", "%s",
           !press    ? seen(held ? "after the lift" : "the press never showed")
           : dropped ? "the drop was logged"
                     : "no drop logged");
    hello_end(&a);
    show_output(a);
    panel_close(&p);
  }

  // A panel turned 90 degrees, told with KIVO_TOUCH_ROTATE: a tap on TAP
  // ME's left part (a panel read unturned would put it far below).
  {
    panel p;
    panel_geom g;
    g.max_x = g.max_y = 4095;
    g.rotate = 90;
    panel_open_as(&p, panel_kind::single, g);
    sleep_ms(100);
    app a;
    const bool up = hello_start(&a, e, hs, {"KIVO_TOUCH_ROTATE=90"}) && app_ready(a);
    panel_tap(&p, 140, 330);
    {
      const bool ok = up && count_is(e, hs, 1);
      report(ok, "panels/rot90 a turned panel's tap lands on TAP ME", ok ? nullptr : "%s",
             seen(up ? "one tap" : "hello did not start"));
    }
    hello_end(&a);
    show_output(a);
    panel_close(&p);
  }

  // No panel at start: a WARN; one plugged in later is used within a
  // second; unplugged and plugged back, it is used again.
  {
    app a;
    const bool up = hello_start(&a, e, hs, {});
    sleep_ms(1500);
    report(up && log_has(a, "no touch device found"), "panels/hotplug no panel at start is said once");
    const int before = reader_nodes(a);
    panel p;
    panel_geom g;
    g.max_x = g.max_y = 4095;
    panel_open_as(&p, panel_kind::mt_b, g);
    const uint64_t t0 = now_ms();
    const bool found = wait_until(3000, [&] { return reader_nodes(a) > before; });
    const int took = (int)(now_ms() - t0);
    report(found && took <= 1000, "panels/hotplug a panel plugged in later is opened within a second",
           found ? "%d ms" : "never opened", took);
    sleep_ms(100);
    panel_tap(&p, 240, 330);
    {
      const bool ok = count_is(e, hs, 1);
      report(ok, "panels/hotplug its tap lands on TAP ME", ok ? nullptr : "%s", seen("one tap"));
    }
    panel_close(&p);
    wait_until(3000, [&] { return reader_nodes(a) == before; });
    panel_open_as(&p, panel_kind::mt_b, g);
    wait_until(3000, [&] { return reader_nodes(a) > before; });
    sleep_ms(200);
    panel_tap(&p, 240, 330);
    {
      const bool ok = count_is(e, hs, 2);
      report(ok, "panels/hotplug plugged back, it is used again", ok ? nullptr : "%s",
             seen("one more tap"));
    }
    hello_end(&a);
    show_output(a);
    panel_close(&p);
  }

  // A skewed panel: kivo-calibrate's six targets, then hello with its file.
  {
    panel p;
    panel_geom g;
    g.skewed = true;
    panel_open_as(&p, panel_kind::single, g);
    sleep_ms(100);
    unlink("/tmp/pointercal");
    app c;
    app_start(&c, "/bin/kivo-calibrate", "/tmp/calibrate.out",
              {"KIVO_TOUCH_CALIBRATION=/tmp/pointercal"});
    const bool started = wait_until(kStartMs, [&] { return reader_started(c); });
    sleep_ms(300);
    for (int i = 0; started && i < kivo_calibrate::kTargets; i++) {
      int x, y;
      kivo_calibrate::target(i, 480, 720, &x, &y);
      panel_tap(&p, x, y);
      sleep_ms(150);
    }
    const bool ended = app_wait(&c, kWaitMs);
    if (!ended) app_kill(&c);
    const std::string out = read_file("/tmp/calibrate.out");
    double off = -1;
    const size_t at = out.find(" px off");
    if (at != std::string::npos) {
      size_t from = out.rfind(' ', at - 1);
      off = atof(out.c_str() + from + 1);
    }
    const bool ok = ended && exited_zero(c) && off >= 0 && off <= 2.0;
    const size_t line = out.find("check target");
    const std::string said = line == std::string::npos ? out
                                                       : out.substr(line, out.find('\n', line) - line);
    report(ok, "panels/calibrate kivo-calibrate's check lands within 2 px", "%s", said.c_str());
    app b;
    app_start(&b, "/bin/hello", "/tmp/hello.out",
              {"KIVO_IPC_SOCK=/tmp/no-launcher.sock", "KIVO_TOUCH_CALIBRATION=/tmp/pointercal"});
    const bool up2 = wait_until(kStartMs, [&] { return hs.count(e.fb) == 0; }) && app_ready(b);
    panel_tap(&p, 140, 330);
    sleep_ms(150);
    panel_tap(&p, 340, 350);
    const bool two = up2 && count_is(e, hs, 2);
    report(two, "panels/calibrate hello with the file lands the skewed panel's taps",
           two ? nullptr : "%s", seen("two taps"));
    hello_end(&b);
    show_output(b);
    panel_close(&p);
  }
  return g_fails;
}

// The thermostat example: its widgets take the touches and show their own
// changes, the app neither hit-tests nor invalidates.
int run_thermostat(const char* kind) {
  lane_env e;
  if (!lane_begin(&e, kind)) return 1;
  const std::string name = std::string("thermostat/") + kind;
  const auto label = [](int y, int h, const char* text, int size, bool primary) {
    kivo_widget_t* l = kivo_label_create(24, y, 432, h, text);
    kivo_label_set_size(l, size);
    kivo_label_set_align(l, KIVO_ALIGN_CENTER);
    if (primary) kivo_label_set_color(l, kivo_theme_get()->primary);
    return render_widget(l);
  };
  const rect temp = {24, 84, 432, 120}, status = {24, 204, 432, 32};
  const picture t21 = label(84, 120, "21°", 96, false), t23 = label(84, 120, "23°", 96, false);
  const picture in_auto = label(204, 32, "Auto", 0, true), in_cool = label(204, 32, "Cool", 0, true);

  app a;
  app_start(&a, "/bin/thermostat", "/tmp/thermostat.out", {});
  const bool up = wait_until(kStartMs,
                             [&] { return shows(e.fb, t21, temp) && shows(e.fb, in_auto, status); });
  report(up, (name + " first frame").c_str(), up ? nullptr : "21° and Auto never showed");
  if (!up || !app_ready(a)) {
    if (up) report(false, (name + " input reader starts").c_str(), "no input node open");
    app_kill(&a);
    show_output(a);
    return g_fails;
  }
  panel_tap(&e.touch, 350, 288);  // +, twice
  sleep_ms(200);
  panel_tap(&e.touch, 350, 288);
  const bool plus = wait_until(kWaitMs, [&] { return shows(e.fb, t23, temp); });
  report(plus, (name + " + takes its taps and the label shows 23°").c_str());

  // The dialog dims the screen once it has dropped the input that came
  // before it: only then do taps reach it.
  const auto open_mode_dialog = [&] {
    panel_tap(&e.touch, 240, 520);  // the Mode row
    const bool open = wait_until(kWaitMs, [&] { return !shows(e.fb, in_auto, status); });
    sleep_ms(100);
    return open;
  };
  const bool opened = open_mode_dialog();
  panel_tap(&e.touch, 240, 690);  // outside its card
  const bool kept = opened && wait_until(kWaitMs, [&] {
                      return shows(e.fb, in_auto, status) && shows(e.fb, t23, temp);
                    });
  report(kept, (name + " a dismissed mode dialog keeps the mode").c_str(),
         opened ? nullptr : "the dialog never opened");
  open_mode_dialog();
  panel_tap(&e.touch, 240, 334);  // Cool, row 0: selected, then chosen
  sleep_ms(300);
  panel_tap(&e.touch, 240, 334);
  const bool cool = wait_until(kWaitMs, [&] { return shows(e.fb, in_cool, status); });
  report(cool, (name + " choosing row 0 of the mode dialog picks Cool").c_str());

  panel_drag(&e.touch, 5, 300, 165, 300, 16, 8);  // back swipe: quit
  const bool ended = app_wait(&a, kWaitMs);
  if (!ended) app_kill(&a);
  report(ended && exited_zero(a), (name + " back swipe ends it with status 0").c_str(),
         ended && exited_zero(a) ? nullptr : "%s", ended ? status_text(a).c_str() : "still running");
  check_guards(e, "thermostat");
  show_output(a);
  return g_fails;
}

}  // namespace

// ---- Console and turned panels ----------------------------------------------

// The mode of the active virtual terminal, -1 when it cannot be read.
int console_mode() {
  const int fd = open("/dev/tty0", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  int mode = -1;
  if (ioctl(fd, KDGETMODE, &mode) != 0) mode = -1;
  close(fd);
  return mode;
}

// Makes terminal n the active one and waits (with a deadline) until it is:
// false when the switch did not happen, as when the terminal's owner never
// lets it go.
bool switch_terminal(int n) {
  const int fd = open("/dev/tty0", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  bool done = false;
  if (ioctl(fd, VT_ACTIVATE, n) == 0)
    done = wait_until(kWaitMs, [&] {
      vt_stat st{};
      return ioctl(fd, VT_GETSTATE, &st) == 0 && st.v_active == n;
    });
  close(fd);
  return done;
}

// What the kernel's console would draw: text on the terminal (with the
// cursor shown) and messages through the kernel log.
void console_noise() {
  const int tty = open("/dev/tty1", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (tty >= 0) {
    for (int i = 0; i < 30; i++) {
      char line[96];
      const int n = snprintf(line, sizeof line, "\033[?25hconsole text over the app, line %d\n", i);
      if (write(tty, line, (size_t)n) < 0) break;
    }
    close(tty);
  }
  const int kmsg = open("/dev/kmsg", O_WRONLY | O_CLOEXEC);
  if (kmsg >= 0) {
    for (int i = 0; i < 5; i++) {
      const char msg[] = "<2>kdev: a kernel message while the app runs\n";
      if (write(kmsg, msg, sizeof msg - 1) < 0) break;
    }
    close(kmsg);
  }
}

// The framebuffer console is bound to fb0 here: while an app owns the
// display, neither terminal text nor kernel messages (nor the cursor) may
// change a pixel; after it exits, or dies of a crash, text mode is back and
// the console draws again.
int run_console() {
  fbmem fb;
  if (!fb_open(&fb)) {
    report(false, "console framebuffer", "cannot open and map /dev/fb0");
    return 1;
  }
  report(console_mode() == KD_TEXT, "console starts in text mode");
  app a;
  app_start(&a, "/bin/minimal", "/tmp/console.out", {});
  const bool graphics = wait_until(kStartMs, [] { return console_mode() == KD_GRAPHICS; });
  report(graphics, "console: the app puts the terminal in graphics mode");
  sleep_ms(1500);  // the first frames and the cursor's last blink settle
  const picture before = fb_snapshot(fb);
  console_noise();
  sleep_ms(1200);  // several cursor blinks
  int fx = -1, fy = -1;
  const long changed = fb_diff(fb, before, 0, 0, fb.xres, fb.yres, &fx, &fy);
  char detail[96];
  snprintf(detail, sizeof detail, "%ld pixels changed, the first at (%d,%d)", changed, fx, fy);
  report(graphics && changed == 0, "console: terminal text and kernel messages leave the app alone",
         changed ? "%s" : nullptr, detail);
  kill(a.pid, SIGTERM);
  const bool ended = app_wait(&a, kWaitMs);
  if (!ended) app_kill(&a);
  report(ended && exited_zero(a), "console: the app ends on SIGTERM");
  report(console_mode() == KD_TEXT, "console: text mode is back after the app exits");
  const picture after = fb_snapshot(fb);
  console_noise();
  sleep_ms(300);
  report(fb_diff(fb, after, 0, 0, fb.xres, fb.yres) > 0, "console: the console draws again after exit");

  // A crash: the app dies of SIGSEGV, and still gives text mode back.
  app c;
  app_start(&c, "/bin/minimal", "/tmp/console-crash.out", {});
  const bool up = wait_until(kStartMs, [] { return console_mode() == KD_GRAPHICS; });
  sleep_ms(500);
  kill(c.pid, SIGSEGV);
  const bool died = app_wait(&c, kWaitMs);
  if (!died) app_kill(&c);
  const bool segv = died && WIFSIGNALED(c.status) && WTERMSIG(c.status) == SIGSEGV;
  report(up && segv && console_mode() == KD_TEXT, "console: text mode is back after the app crashes",
         segv ? nullptr : "the app did not die of SIGSEGV");
  show_output(a);
  return g_fails;
}

// ---- scanout ----------------------------------------------------------------

namespace {

// The screen of a real scanout device as QEMU shows it: the host answers
// "SHOT x y w h" on the second serial port with the CRC-32 of each row of
// that rectangle (0xRRGGBB bytes), taken from a screendump.
int g_shots = -1;

uint32_t crc32_of(const uint8_t* p, size_t n) {
  static uint32_t table[256];
  if (!table[1])
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool shots_open() {
  g_shots = open("/dev/ttyS1", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (g_shots < 0) return false;
  termios t{};
  if (tcgetattr(g_shots, &t) != 0) return false;
  cfmakeraw(&t);
  return tcsetattr(g_shots, TCSANOW, &t) == 0;
}

// Row hashes of the rectangle on screen; empty when the host did not answer.
std::vector<uint32_t> shot(rect r) {
  std::vector<uint32_t> rows;
  char req[64];
  const int n = snprintf(req, sizeof req, "SHOT %d %d %d %d\n", r.x, r.y, r.w, r.h);
  tcflush(g_shots, TCIFLUSH);
  if (write(g_shots, req, (size_t)n) != n) return rows;
  std::string line;
  const uint64_t end = now_ms() + 10000;
  while (line.empty() || line.back() != '\n') {
    const uint64_t t = now_ms();
    if (t >= end) return rows;
    pollfd p = {g_shots, POLLIN, 0};
    if (poll(&p, 1, (int)(end - t)) <= 0) continue;
    char buf[4096];
    const ssize_t got = read(g_shots, buf, sizeof buf);
    if (got > 0) line.append(buf, (size_t)got);
  }
  if (line.compare(0, 5, "ROWS ") != 0) {
    fprintf(stderr, "kdev: screendump: %s", line.c_str());
    return rows;
  }
  char* next = nullptr;
  const long count = strtol(line.c_str() + 5, &next, 10);
  for (long i = 0; i < count; i++) {
    const char* at = next;
    rows.push_back((uint32_t)strtoul(at, &next, 16));
    if (next == at) return {};
  }
  return rows;
}

// Row hashes of the same rectangle of a picture drawn on a 32 bpp surface,
// or of a PPM.
std::vector<uint32_t> rows_of(const picture& pic, rect r) {
  std::vector<uint32_t> rows;
  std::vector<uint8_t> rgb((size_t)r.w * 3);
  for (int y = r.y; y < r.y + r.h; y++) {
    const uint8_t* row = pic.px.data() + (size_t)y * pic.pitch;
    for (int x = 0; x < r.w; x++) {
      uint32_t v;
      memcpy(&v, row + (size_t)(r.x + x) * 4, 4);
      rgb[(size_t)x * 3] = (uint8_t)(v >> 24);  // the surface's 0xRRGGBBFF
      rgb[(size_t)x * 3 + 1] = (uint8_t)(v >> 16);
      rgb[(size_t)x * 3 + 2] = (uint8_t)(v >> 8);
    }
    rows.push_back(crc32_of(rgb.data(), rgb.size()));
  }
  return rows;
}

std::vector<uint32_t> rows_of_ppm(const std::string& ppm, rect r) {
  std::vector<uint32_t> rows;
  int w = 0, h = 0, off = 0;
  if (sscanf(ppm.c_str(), "P6 %d %d 255%n", &w, &h, &off) != 2 || off <= 0) return rows;
  off++;  // the one white-space byte before the pixels
  if (ppm.size() != (size_t)off + (size_t)w * h * 3 || r.x + r.w > w || r.y + r.h > h) return rows;
  const auto* p = reinterpret_cast<const uint8_t*>(ppm.data()) + off;
  for (int y = r.y; y < r.y + r.h; y++)
    rows.push_back(crc32_of(p + ((size_t)y * w + r.x) * 3, (size_t)r.w * 3));
  return rows;
}

// The pixels of a rectangle of a PPM as 0xRRGGBB; empty when the picture is
// not whole (being written) or too small.
std::vector<uint32_t> ppm_pixels(const std::string& ppm, rect r) {
  std::vector<uint32_t> px;
  int w = 0, h = 0, off = 0;
  if (sscanf(ppm.c_str(), "P6 %d %d 255%n", &w, &h, &off) != 2 || off <= 0) return px;
  off++;
  if (ppm.size() != (size_t)off + (size_t)w * h * 3 || r.x + r.w > w || r.y + r.h > h) return px;
  const auto* p = reinterpret_cast<const uint8_t*>(ppm.data()) + off;
  for (int y = r.y; y < r.y + r.h; y++)
    for (int x = r.x; x < r.x + r.w; x++) {
      const uint8_t* q = p + ((size_t)y * w + x) * 3;
      px.push_back((uint32_t)q[0] << 16 | (uint32_t)q[1] << 8 | q[2]);
    }
  return px;
}

// Rows that differ, -1 when there is nothing to compare; the first in *first.
int rows_differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int* first) {
  if (a.size() != b.size() || a.empty()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] != b[i] && n++ == 0) *first = (int)i;
  return n;
}

// minimal's first frame and hello's taps on the real scanout, the app
// driving it through `display` (drm, or fbdev: the kernel's emulation on
// the same device). The references are drawn through the emulation's
// /dev/fb0, never presented.
int run_scanout(const char* display) {
  const std::string name = std::string("scanout/") + display;
  if (!shots_open() || shot({0, 0, 1, 1}).size() != 1) {
    report(false, (name + " screendumps").c_str(), "no answer on /dev/ttyS1");
    return g_fails;
  }
  setenv("KIVO_UI_DISPLAY", "fbdev", 1);
  lane_env e;
  if (!lane_begin(&e, "single")) return g_fails + 1;
  if (e.fb.bpp != 32) {
    report(false, (name + " reference surface").c_str(), "the emulated /dev/fb0 is %d bpp", e.fb.bpp);
    return g_fails;
  }
  // This process's own surface took the console too: give it back, so that
  // only the app under test switches it.
  if (const int tty = open("/dev/tty0", O_RDWR | O_CLOEXEC | O_NOCTTY); tty >= 0) {
    ioctl(tty, KDSETMODE, KD_TEXT);
    close(tty);
  }
  report(console_mode() == KD_TEXT, (name + " the console is in text mode before the app").c_str());
  const std::string env_display = std::string("KIVO_UI_DISPLAY=") + display;
  // Under DRM the app owns every row; through fbdev the band is the shell's.
  const int y0 = strcmp(display, "drm") == 0 ? 0 : e.band;
  const rect frame = {0, y0, 480, 720 - y0};
  // The app's last presented frame (its KIVO_UI_DUMP) is the one on screen.
  const auto screen_is_dump = [&](const char* dump, const std::string& what) {
    const bool dumped = wait_until(kStartMs, [&] { return access(dump, F_OK) == 0; });
    int diff = -1, first = 0;
    // The screen follows within a flip or two; a screendump takes its time.
    const uint64_t end = now_ms() + kWaitMs;
    while (dumped && diff != 0 && now_ms() < end) {
      const std::vector<uint32_t> want = rows_of_ppm(read_file(dump), frame);
      diff = rows_differ(shot(frame), want, &first);
      if (diff) sleep_ms(100);
    }
    report(diff == 0, (name + " " + what).c_str(),
           !dumped    ? "no frame dumped"
           : diff < 0 ? "no screendump or dump to compare"
           : diff     ? "%d rows differ, the first row %d"
                      : nullptr,
           diff, first + y0);
  };

  // The kernel's framebuffer console is bound to the emulated fb0: while
  // minimal runs, terminal text and kernel messages change no pixel of its
  // frame; after it exits, and after it dies of a crash, the console shows.
  const rect whole = {0, 0, 480, 720};
  const auto console_shows = [&](const char* what) {
    const std::vector<uint32_t> before = shot(whole);
    console_noise();
    int first = 0;
    const bool drawn = wait_until(kWaitMs, [&] { return rows_differ(shot(whole), before, &first) > 0; });
    report(drawn, (name + " the console draws again " + what).c_str());
  };
  {
    app a;
    unlink("/tmp/minimal.ppm");
    app_start(&a, "/bin/minimal", "/tmp/minimal.out", {env_display, "KIVO_UI_DUMP=/tmp/minimal.ppm"});
    screen_is_dump("/tmp/minimal.ppm", "minimal's first frame on screen equals its dump");
    const bool graphics = console_mode() == KD_GRAPHICS;
    console_noise();
    sleep_ms(1200);  // the text reaches the screen, and the cursor blinks
    int first = 0;
    const int diff = rows_differ(shot(frame), rows_of_ppm(read_file("/tmp/minimal.ppm"), frame), &first);
    report(graphics && diff == 0,
           (name + " console text and kernel messages leave the app alone").c_str(),
           !graphics ? "the terminal is not in graphics mode"
           : diff    ? "%d rows differ, the first row %d"
                     : nullptr,
           diff, first + y0);
    if (strcmp(display, "drm") == 0) {
      // A switch to another terminal and back: the app lets the card go, so
      // the switch happens and that terminal's text shows; back on tty1 the
      // app's frame is whole again.
      const bool away = switch_terminal(2);
      report(away, (name + " a switch to tty2 goes through").c_str());
      if (away) {
        if (const int tty = open("/dev/tty2", O_WRONLY | O_CLOEXEC | O_NOCTTY); tty >= 0) {
          const char text[] = "\033[2J\033[Htext on the second terminal\n";
          if (write(tty, text, sizeof text - 1) < 0) report(false, "writes to /dev/tty2");
          close(tty);
        }
        const std::vector<uint32_t> app_rows = rows_of_ppm(read_file("/tmp/minimal.ppm"), frame);
        int at = 0;
        report(wait_until(kWaitMs, [&] { return rows_differ(shot(frame), app_rows, &at) > 0; }),
               (name + " tty2 shows instead of the app").c_str());
      }
      report(switch_terminal(1), (name + " the switch back to tty1 goes through").c_str());
      screen_is_dump("/tmp/minimal.ppm", "back on tty1 the app's frame is whole on screen");
    }
    kill(a.pid, SIGTERM);
    const bool ended = app_wait(&a, kWaitMs);
    if (!ended) app_kill(&a);
    report(ended && exited_zero(a) && console_mode() == KD_TEXT,
           (name + " text mode is back after SIGTERM").c_str(), ended ? nullptr : "still running");
    console_shows("after the app exits");
    show_output(a);
  }
  {
    app c;
    app_start(&c, "/bin/minimal", "/tmp/minimal-crash.out", {env_display});
    const bool up = wait_until(kStartMs, [] { return console_mode() == KD_GRAPHICS; });
    sleep_ms(500);
    kill(c.pid, SIGSEGV);
    const bool died = app_wait(&c, kWaitMs);
    if (!died) app_kill(&c);
    const bool segv = died && WIFSIGNALED(c.status) && WTERMSIG(c.status) == SIGSEGV;
    report(up && segv && console_mode() == KD_TEXT, (name + " text mode is back after a crash").c_str(),
           !up    ? "never in graphics mode"
           : segv ? nullptr
                  : "the app did not die of SIGSEGV");
    console_shows("after a crash");
  }

  // hello: TAP ME, then three taps show TAPPED x3.
  const rect tap_me = {124, 304, 232, 56};
  std::vector<std::vector<uint32_t>> counts;
  counts.push_back(rows_of(button(120, 300, 240, 64, "TAP ME"), tap_me));
  for (int i = 1; i <= 3; i++) {
    char label[16];
    snprintf(label, sizeof label, "TAPPED x%d", i);
    counts.push_back(rows_of(button(120, 300, 240, 64, label), tap_me));
  }
  const auto shown = [&] {
    const std::vector<uint32_t> now = shot(tap_me);
    for (size_t i = 0; i < counts.size(); i++)
      if (now == counts[i]) return (int)i;
    return -1;
  };
  app a;
  unlink("/tmp/hello.ppm");
  app_start(&a, "/bin/hello", "/tmp/hello.out",
            {env_display, "KIVO_IPC_SOCK=/tmp/no-launcher.sock", "KIVO_UI_DUMP=/tmp/hello.ppm"});
  const bool up = wait_until(kStartMs, [&] { return shown() == 0; });
  report(up, (name + " hello's first frame shows TAP ME").c_str());
  if (up && app_ready(a)) {
    for (int i = 0; i < 3; i++) {
      panel_tap(&e.touch, 240, 330);
      sleep_ms(150);
    }
    int seen = -1;
    const bool x3 = wait_until(kWaitMs, [&] { return (seen = shown()) == 3; });
    report(x3, (name + " three taps show TAPPED x3").c_str(), x3 ? nullptr : "the button shows count %d",
           seen);
    screen_is_dump("/tmp/hello.ppm", "hello's frame after the taps on screen equals its dump");

    // The demo page's DIALOG (scrolled 300 px): the dimmed page and the card
    // reach the screen, a tap on the preselected row answers it and brings
    // the page back, and SIGTERM inside a second one ends hello cleanly.
    const int h = e.band, th = kivo_ui_text_height((int)kivo_theme_get()->title_size);
    const int by = h - 300 + 850 + 22, row1 = (720 - (th + 3 * 48 + 60)) / 2 + th + 36 + 48;
    const uint32_t bg = kivo_theme_get()->bg & 0xFFFFFF;
    const auto dimmed = [&] {
      const std::string ppm = read_file("/tmp/hello.ppm");
      const std::vector<uint32_t> px = ppm_pixels(ppm, {472, 400, 1, 1});
      return px.size() == 1 && px[0] != bg;
    };
    panel_tap(&e.touch, 240, 582);
    sleep_ms(500);
    panel_drag(&e.touch, 240, 500, 240, 300, 20, 8);
    panel_drag(&e.touch, 240, 500, 240, 400, 10, 8);
    sleep_ms(300);
    panel_tap(&e.touch, 120, by);
    const bool open = wait_until(kWaitMs, dimmed);
    report(open, (name + " DIALOG opens its dialog").c_str());
    if (open) screen_is_dump("/tmp/hello.ppm", "the dialog on screen equals its dump");
    sleep_ms(200);
    panel_tap(&e.touch, 240, row1 + 24);
    const bool answered = open && wait_until(kWaitMs, [&] {
                            return log_has(a, "dialog result=1\n") && !dimmed();
                          });
    report(answered, (name + " the dialog answers a tap and the page comes back").c_str());
    if (answered)
      screen_is_dump("/tmp/hello.ppm", "the page after the dialog on screen equals its dump");
    sleep_ms(200);
    panel_tap(&e.touch, 120, by);
    const bool again = answered && wait_until(kWaitMs, dimmed);
    sleep_ms(200);
    kill(a.pid, SIGTERM);
    const bool ended = app_wait(&a, kWaitMs);
    report(again && ended && exited_zero(a),
           (name + " SIGTERM inside a dialog ends it with status 0").c_str(),
           !again  ? "no second dialog"
           : ended ? (exited_zero(a) ? nullptr : "exited non-zero")
                   : "still running");
  }
  if (a.pid > 0) kill(a.pid, SIGTERM);
  if (!app_wait(&a, kWaitMs)) app_kill(&a);
  show_output(a);
  panel_close(&e.touch);
  return g_fails;
}

}  // namespace

// ---- turned panels -------------------------------------------------------

// Pixels of the rectangle (surface coordinates) that differ between the
// picture and the screen of a panel mounted turned rot degrees clockwise.
long fb_diff_turned(const fbmem& fb, const picture& pic, rect r, int rot) {
  long n = 0;
  const int sw = pic.w, bytes = fb.bpp / 8;
  for (int y = r.y; y < r.y + r.h; y++)
    for (int x = r.x; x < r.x + r.w; x++) {
      const int px = rot == 90 ? y : pic.h - 1 - y, py = rot == 90 ? sw - 1 - x : x;
      uint32_t want = 0;
      memcpy(&want, pic.px.data() + (size_t)y * pic.pitch + (size_t)x * bytes, (size_t)bytes);
      if (fb_raw(fb, px, py) != want) n++;
    }
  return n;
}

// Row hashes of the panel's rectangle that shows surface rectangle r of a
// 32 bpp picture on a panel turned rot degrees (as rows_of, the panel's rows).
std::vector<uint32_t> rows_of_turned(const picture& pic, rect r, int rot, rect* on_panel) {
  const int sw = pic.w, sh = pic.h;
  *on_panel = rot == 90 ? rect{r.y, sw - r.x - r.w, r.h, r.w} : rect{sh - r.y - r.h, r.x, r.h, r.w};
  std::vector<uint32_t> rows;
  std::vector<uint8_t> rgb((size_t)on_panel->w * 3);
  for (int py = on_panel->y; py < on_panel->y + on_panel->h; py++) {
    for (int i = 0; i < on_panel->w; i++) {
      const int px = on_panel->x + i;
      const int y = rot == 90 ? px : sh - 1 - px, x = rot == 90 ? sw - 1 - py : py;
      uint32_t v;
      memcpy(&v, pic.px.data() + (size_t)y * pic.pitch + (size_t)x * 4, 4);
      rgb[(size_t)i * 3] = (uint8_t)(v >> 24);
      rgb[(size_t)i * 3 + 1] = (uint8_t)(v >> 16);
      rgb[(size_t)i * 3 + 2] = (uint8_t)(v >> 8);
    }
    rows.push_back(crc32_of(rgb.data(), rgb.size()));
  }
  return rows;
}

// hello on a 720 x 480 panel standing upright (KIVO_UI_ROTATE=rot): TAP ME
// shows turned, and taps on the panel where it shows (the touch panel
// reports in the panel's own frame) reach it. display "drm": the app drives
// a real 720 x 480 scanout through DRM, read as shown (screendumps); else
// it draws into /dev/fb0, read directly.
int run_turned(int rot, const char* display) {
  const bool scanout = display && strcmp(display, "drm") == 0;
  const std::string name = std::string(scanout ? "scanout/drm/turned" : "turned") + std::to_string(rot) +
                           "/hello";
  if (scanout && (!shots_open() || shot({0, 0, 1, 1}).size() != 1)) {
    report(false, (name + " screendumps").c_str(), "no answer on /dev/ttyS1");
    return g_fails;
  }
  // The references come from this process's own surface, never presented
  // (through the scanout's emulated /dev/fb0 in the DRM guest).
  if (scanout) setenv("KIVO_UI_DISPLAY", "fbdev", 1);
  fbmem fb;
  if (!fb_open(&fb)) {
    report(false, "turned framebuffer", "cannot open and map /dev/fb0");
    return 1;
  }
  const kivo_ui_size_t size = {480, 720};
  if (fb.xres != 720 || fb.yres != 480 || kivo_ui_init(&size) != 0 ||
      (scanout && kivo_ui_back_buf_bpp() != 32)) {
    report(false, (name + " screen").c_str(), "not a 720 x 480 panel");
    return 1;
  }
  panel touch;
  panel_geom g;
  g.max_x = 719;
  g.max_y = 479;
  g.rotate = rot;  // the panel reports in its own frame; the app is not told
  if (!panel_open_as(&touch, panel_kind::single, g)) {
    report(false, (name + " touch panel").c_str(), "cannot create the uinput device");
    return 1;
  }
  sleep_ms(100);
  std::vector<picture> counts;
  counts.push_back(button(120, 300, 240, 64, "TAP ME"));
  for (int i = 1; i <= 3; i++) {
    char label[16];
    snprintf(label, sizeof label, "TAPPED x%d", i);
    counts.push_back(button(120, 300, 240, 64, label));
  }
  const rect tap_me = {124, 304, 232, 56};
  rect on_panel{};
  std::vector<std::vector<uint32_t>> turned;
  for (const picture& p : counts) turned.push_back(rows_of_turned(p, tap_me, rot, &on_panel));
  const auto shown = [&] {
    const std::vector<uint32_t> now = scanout ? shot(on_panel) : std::vector<uint32_t>{};
    for (size_t i = 0; i < counts.size(); i++)
      if (scanout ? now == turned[i] : fb_diff_turned(fb, counts[i], tap_me, rot) == 0) return (int)i;
    return -1;
  };
  app a;
  const std::string turn = "KIVO_UI_ROTATE=" + std::to_string(rot);
  app_start(&a, "/bin/hello", "/tmp/turned.out",
            {turn, "KIVO_IPC_SOCK=/tmp/no-launcher.sock",
             std::string("KIVO_UI_DISPLAY=") + (scanout ? "drm" : "fbdev")});
  const bool up = wait_until(kStartMs, [&] { return shown() == 0; });
  report(up, (name + " shows TAP ME turned onto the panel").c_str());
  if (!up || !app_ready(a)) {
    app_kill(&a);
    show_output(a);
    panel_close(&touch);
    return g_fails;
  }
  for (int i = 0; i < 3; i++) {
    panel_tap(&touch, 240, 330);
    sleep_ms(200);
  }
  const bool x3 = wait_until(kWaitMs, [&] { return shown() == 3; });
  char seen[48];
  snprintf(seen, sizeof seen, "the button shows count %d", shown());
  report(x3, (name + " three taps on the panel show TAPPED x3").c_str(), x3 ? nullptr : "%s", seen);
  kill(a.pid, SIGTERM);
  if (!app_wait(&a, kWaitMs)) app_kill(&a);
  show_output(a);
  panel_close(&touch);
  return g_fails;
}

int main(int argc, char** argv) {
  const char* tag = getenv("KDEV_TAG");
  g_tag = tag ? tag : "";
  if (argc == 3 && strcmp(argv[1], "fbmode") == 0) {
    const bool ok = fb_set_virtual_width(atoi(argv[2]));
    if (!ok) fprintf(stderr, "kdev: the driver refused virtual width %s\n", argv[2]);
    return ok ? 0 : 1;
  }
  if (argc == 2 && strcmp(argv[1], "probe") == 0) return run_probe();
  if (argc == 3 && strcmp(argv[1], "minimal") == 0) return run_minimal(argv[2]);
  if (argc == 3 && strcmp(argv[1], "hello") == 0) return run_hello(argv[2]);
  if (argc == 2 && strcmp(argv[1], "panels") == 0) return run_panels();
  if (argc == 3 && strcmp(argv[1], "thermostat") == 0) return run_thermostat(argv[2]);
  if (argc == 2 && strcmp(argv[1], "console") == 0) return run_console();
  if ((argc == 3 || argc == 4) && strcmp(argv[1], "turned") == 0)
    return run_turned(atoi(argv[2]), argc == 4 ? argv[3] : nullptr);
  if (argc == 3 && strcmp(argv[1], "scanout") == 0) return run_scanout(argv[2]);
  fprintf(stderr,
          "usage: kdev fbmode XRES_VIRTUAL | probe | minimal KIND | hello KIND | thermostat KIND | "
          "panels\n");
  return 2;
}
