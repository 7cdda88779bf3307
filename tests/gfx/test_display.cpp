// Displays as they come: turned panels (presents rotated into the panel's
// orientation, the surface and the dump upright), the display kind and the
// word said when there is none, and the console kept in graphics mode while
// a display is owned, given back at shutdown, exit and fatal signals.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "fake_fb.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/drm.h"

namespace {

using namespace kivo;

// The panel pixel a surface pixel lands on, for a panel mounted turned rot
// degrees clockwise (surface sw x sh).
void panel_pos(int rot, int sw, int sh, int x, int y, int* px, int* py) {
  switch (rot) {
  case 90: *px = y, *py = sw - 1 - x; break;
  case 180: *px = sw - 1 - x, *py = sh - 1 - y; break;
  case 270: *px = sh - 1 - y, *py = x; break;
  default: *px = x, *py = y;
  }
}

uint32_t panel_px(fake_fb::device& d, int bpp, int px, int py) {
  const int line = d.screen.line_length ? d.screen.line_length : d.screen.xres * bpp / 8;
  const uint8_t* p = d.mem() + static_cast<size_t>(py) * line + static_cast<size_t>(px) * (bpp / 8);
  uint32_t v = 0;
  std::memcpy(&v, p, bpp / 8);
  return v;
}

uint32_t surface_px(int x, int y) {
  const int bpp = kivo_ui_back_buf_bpp();
  const uint8_t* p = kivo_ui_back_buf() + static_cast<size_t>(y) * kivo_ui_back_buf_pitch() +
                     static_cast<size_t>(x) * (bpp / 8);
  uint32_t v = 0;
  std::memcpy(&v, p, bpp / 8);
  return v;
}

// Every surface pixel in r is where the turn puts it on the panel (moved
// right by `shift` bits: an XRGB8888 panel).
::testing::AssertionResult panel_shows(fake_fb::device& d, int rot, kivo_rect_t r, int shift = 0) {
  const int bpp = kivo_ui_back_buf_bpp(), sw = kivo_ui_width(), sh = kivo_ui_height();
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) {
      int px, py;
      panel_pos(rot, sw, sh, x, y, &px, &py);
      if (panel_px(d, bpp, px, py) != surface_px(x, y) >> shift)
        return ::testing::AssertionFailure()
               << "surface (" << x << "," << y << ") not at panel (" << px << "," << py << ")";
    }
  return ::testing::AssertionSuccess();
}

class Display : public ::testing::Test {
protected:
  void SetUp() override {
    kivo_test::use_host();
    unsetenv("KIVO_UI_ROTATE");
    unsetenv("KIVO_UI_DISPLAY");
    unsetenv("KIVO_UI_DUMP");
  }
  void TearDown() override {
    kivo_ui_shutdown();
    unsetenv("KIVO_UI_ROTATE");
    unsetenv("KIVO_UI_DISPLAY");
  }
};

void draw_pattern(unsigned seed) {
  std::mt19937 rng(seed);
  for (int i = 0; i < 40; ++i) {
    const int x = static_cast<int>(rng() % 470), y = static_cast<int>(rng() % 700);
    kivo_ui_fill_rect(x, y, 1 + static_cast<int>(rng() % 120), 1 + static_cast<int>(rng() % 120),
                      rng() & 0xFFFFFF);
  }
}

TEST_F(Display, TurnedPanelsShowTheUprightSurface) {
  struct Case {
    int rot, bpp, pad;  // pad: bytes past each panel row
    bool xrgb = false;  // the panel takes XRGB8888, not the surface's words
  } const cases[] = {{90, 16, 0},       {90, 32, 64},       {180, 16, 32}, {180, 32, 0},
                     {270, 16, 0},      {270, 32, 128},     {0, 16, 0},    {0, 32, 0, true},
                     {90, 32, 0, true}, {270, 32, 64, true}};
  // Each case with the 32-byte vector copies where the processor has them,
  // and with the baseline ones.
  for (const bool wide : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE("rotation " + std::to_string(c.rot) + " at " + std::to_string(c.bpp) + " bpp" +
                   (wide ? "" : ", baseline") + (c.xrgb ? ", XRGB" : ""));
      const bool was = platform::set_wide_vectors(wide);
      setenv("KIVO_UI_ROTATE", std::to_string(c.rot).c_str(), 1);
      const bool quarter = c.rot == 90 || c.rot == 270;
      const int pw = quarter ? 720 : 480, ph = quarter ? 480 : 720;
      fake_fb::device& d = fake_fb::install(pw, ph, c.bpp, pw * c.bpp / 8 + c.pad);
      if (c.xrgb) d.screen.red_offset = 16, d.screen.blue_offset = 0;
      const int shift = c.xrgb ? 8 : 0;
      ASSERT_EQ(kivo_ui_init(nullptr), 0);
      EXPECT_EQ(kivo_ui_width(), 480);
      EXPECT_EQ(kivo_ui_height(), 720);
      EXPECT_EQ(kivo_ui_display_kind(), KIVO_DISPLAY_FBDEV);
      kivo_ui_set_refresh_always_max(1);
      draw_pattern(static_cast<unsigned>(c.rot + c.bpp));
      kivo_ui_flush();
      // The app's rows below the status band (the shell's) reach the panel.
      const int band = kivo_ui_statusbar_height();
      EXPECT_TRUE(panel_shows(d, c.rot, {0, band, 480, 720 - band}, shift));
      EXPECT_TRUE(d.guards_intact());
      // A small change presents just its rectangle, turned.
      std::vector<uint8_t> before(d.mem(), d.mem() + d.len);
      kivo_ui_fill_rect(37, 401, 23, 9,
                        wide ? 0x3366CC : 0xCC6633);  // odd sizes: the blocks leave edges
      kivo_ui_flush();
      EXPECT_TRUE(panel_shows(d, c.rot, {37, 401, 23, 9}, shift));
      size_t changed = 0;
      for (size_t i = 0; i < d.len; ++i) changed += before[i] != d.mem()[i];
      EXPECT_LE(changed, static_cast<size_t>(23 * 9 * c.bpp / 8));
      EXPECT_GT(changed, 0u);
      EXPECT_TRUE(d.guards_intact());
      kivo_ui_shutdown();
      platform::set_wide_vectors(was);
    }
}

TEST_F(Display, RefusedRotationSaysSoAndStaysUpright) {
  for (const char* bad : {"45", "-90", "90x", "360"}) {
    setenv("KIVO_UI_ROTATE", bad, 1);
    fake_fb::install(480, 720, 16);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(kivo_ui_init(nullptr), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("rotation \"" + std::string(bad) + "\" refused"), std::string::npos) << err;
    kivo_ui_set_refresh_always_max(1);
    kivo_ui_fill_rect(0, 100, 480, 20, 0xFF0000);
    kivo_ui_flush();
    EXPECT_TRUE(panel_shows(fake_fb::dev(), 0, {0, 100, 480, 20}));
    kivo_ui_shutdown();
  }
}

TEST_F(Display, NoDisplayIsAWarningUnlessOffScreenWasAsked) {
  struct Case {
    const char *display, *dump;
    bool device;
    int kind;
    const char* level;  // of the no-display line; null: no such line
  } const cases[] = {
      {nullptr, nullptr, false, KIVO_DISPLAY_NONE, "WARN"},
      {nullptr, "/tmp/never-written.ppm", false, KIVO_DISPLAY_NONE, "INFO"},
      {"none", nullptr, true, KIVO_DISPLAY_NONE, "INFO"},
      {"fbdev", nullptr, true, KIVO_DISPLAY_FBDEV, nullptr},
      {nullptr, nullptr, true, KIVO_DISPLAY_FBDEV, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.display ? c.display : "-") + (c.dump ? " with a dump" : ""));
    c.display ? setenv("KIVO_UI_DISPLAY", c.display, 1) : unsetenv("KIVO_UI_DISPLAY");
    c.dump ? setenv("KIVO_UI_DUMP", c.dump, 1) : unsetenv("KIVO_UI_DUMP");
    if (c.device)
      fake_fb::install(480, 720, 16);
    else
      fake_fb::install_absent();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(kivo_ui_init(nullptr), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(kivo_ui_display_kind(), c.kind);
    const size_t at = err.find("display: no framebuffer");
    if (!c.level) {
      EXPECT_EQ(at, std::string::npos) << err;
    } else {
      ASSERT_NE(at, std::string::npos) << err;
      EXPECT_NE(err.rfind(c.level, at), std::string::npos) << err;
    }
    kivo_ui_shutdown();
    EXPECT_EQ(kivo_ui_display_kind(), KIVO_DISPLAY_NONE);
    unsetenv("KIVO_UI_DUMP");
  }
}

// A console switch that records what was asked of it in a pipe, so a child
// that dies of a signal still tells its parent.
int g_console_pipe = -1;
int g_console_fail = 0;
int fake_enter() {
  if (g_console_fail) {
    errno = EACCES;
    return -1;
  }
  if (write(g_console_pipe, "G", 1) < 0) return -1;
  return 7;
}
void fake_leave(int token) {
  if (token == 7 && write(g_console_pipe, "T", 1) < 0) _exit(99);
}
const platform::console_ops kFakeConsole{fake_enter, fake_leave, nullptr, nullptr};

std::string drain(int fd) {
  std::string s;
  char buf[64];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

TEST_F(Display, ConsoleIsGraphicsWhileADisplayIsOwned) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK | O_CLOEXEC), 0);
  g_console_pipe = p[1];
  fake_fb::install(480, 720, 16);
  kivo_test::use_console(&kFakeConsole);
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  EXPECT_EQ(drain(p[0]), "G");
  kivo_ui_shutdown();
  EXPECT_EQ(drain(p[0]), "T");
  // Off-screen there is nothing to keep the console off.
  fake_fb::install_absent();
  kivo_test::use_console(&kFakeConsole);
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  kivo_ui_shutdown();
  EXPECT_EQ(drain(p[0]), "");
  // A terminal that refuses says so once.
  g_console_fail = 1;
  fake_fb::install(480, 720, 16);
  kivo_test::use_console(&kFakeConsole);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("console stays in text mode"), std::string::npos) << err;
  g_console_fail = 0;
  close(p[0]);
  close(p[1]);
}

// The child owns a display with the console in graphics mode, then ends by
// the way given; text mode must be back whatever the way.
TEST_F(Display, TextModeComesBackAtExitSigtermAndCrashes) {
  struct Case {
    const char* how;
    int sig;  // the signal the child dies of, 0 for a normal exit
  } const cases[] = {{"exit", 0}, {"sigterm", SIGTERM}, {"segv", SIGSEGV}, {"abort", SIGABRT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers take the crash signals themselves, before any handler.
    if (c.sig == SIGSEGV || c.sig == SIGABRT) continue;
#endif
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      g_console_pipe = p[1];
      fake_fb::install(480, 720, 16);
      kivo_test::use_console(&kFakeConsole);
      if (kivo_ui_init(nullptr) != 0) _exit(3);
      if (c.sig == 0) exit(0);  // no shutdown: the exit hook gives the mode back
      if (c.sig == SIGSEGV) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
      }
      raise(c.sig);
      _exit(4);
    }
    close(p[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    fcntl(p[0], F_SETFL, O_NONBLOCK);
    EXPECT_EQ(drain(p[0]), "GT");
    if (c.sig) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.sig);  // the signal's own action still ends it
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    close(p[0]);
  }
}

// ---- DRM/KMS ----------------------------------------------------------------

// A card with two buffers in memory: flips land at the next wait (a vertical
// blank) unless held, and can be refused as by a card taken away.
struct FakeCard {
  platform::drm_screen screen{480, 720, 480 * 4 + 64};
  std::vector<uint8_t> buf[2];
  int shown = 0, pending = -1, flips = 0, acquires = 0, closes = 0, releases = 0;
  bool hold = false, lost = false;
};
FakeCard g_card;

const platform::drm_ops kFakeCard{
    [](const char*, platform::drm_screen* out, uint8_t* bufs[2], char*, size_t) {
      for (auto& b : g_card.buf)
        b.assign(static_cast<size_t>(g_card.screen.pitch) * g_card.screen.height, 0xEE);
      *out = g_card.screen;
      bufs[0] = g_card.buf[0].data();
      bufs[1] = g_card.buf[1].data();
      return true;
    },
    [](int i) {
      if (g_card.lost) {
        errno = EACCES;
        return -1;
      }
      EXPECT_EQ(g_card.pending, -1) << "a flip queued over a pending one";
      EXPECT_NE(i, g_card.shown) << "flip to the buffer on screen";
      g_card.pending = i;
      ++g_card.flips;
      return 0;
    },
    [](int) {
      if (g_card.pending < 0) return 1;
      if (g_card.hold) return 0;
      g_card.shown = g_card.pending;
      g_card.pending = -1;
      return 1;
    },
    [] {
      ++g_card.acquires;
      if (g_card.lost) return -1;
      g_card.shown = 0;  // set up again: buffer 0 shown, no flip queued
      g_card.pending = -1;
      return 0;
    },
    [] { ++g_card.closes; },
    [] {
      ++g_card.releases;
      g_card.lost = true;  // whoever the terminal switched to may take the card
    },
};

int absent_open(const char*) {
  errno = ENOENT;
  return -1;
}

// The buffer the card shows from the next vertical blank holds the back
// buffer's every pixel, as XRGB8888 (the surface's 0xRRGGBBFF moved right
// by a byte).
::testing::AssertionResult card_shows_surface() {
  const int at = g_card.pending >= 0 ? g_card.pending : g_card.shown;
  const std::vector<uint8_t>& b = g_card.buf[at];
  for (int y = 0; y < kivo_ui_height(); ++y)
    for (int x = 0; x < kivo_ui_width(); ++x) {
      uint32_t got;
      std::memcpy(
          &got, b.data() + static_cast<size_t>(y) * g_card.screen.pitch + static_cast<size_t>(x) * 4, 4);
      if (got != surface_px(x, y) >> 8)
        return ::testing::AssertionFailure()
               << "pixel (" << x << "," << y << ") of buffer " << at << " is " << std::hex << got
               << ", the surface's " << surface_px(x, y);
    }
  return ::testing::AssertionSuccess();
}

class Drm : public Display {
protected:
  void SetUp() override {
    Display::SetUp();
    g_card = FakeCard{};
    static platform::fb_ops no_fb = fake_fb::ops();
    no_fb.open = absent_open;
    kivo_test::use_display(&no_fb);
    kivo_test::use_changed([](platform::backend& b) { b.drm = &kFakeCard; });
  }
};

TEST_F(Drm, ChosenWithoutAFramebufferAndEveryFlipShowsTheWholeFrame) {
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  EXPECT_EQ(kivo_ui_display_kind(), KIVO_DISPLAY_DRM);
  EXPECT_EQ(kivo_ui_back_buf_bpp(), 32);
  EXPECT_EQ(kivo_ui_width(), 480);
  kivo_ui_set_refresh_always_max(1);
  draw_pattern(1);
  kivo_ui_flush();
  EXPECT_EQ(g_card.flips, 1);
  EXPECT_TRUE(card_shows_surface());
  // Small changes in turn: each buffer must catch up with the frame it missed.
  std::mt19937 rng(7);
  for (int i = 0; i < 12; ++i) {
    kivo_ui_fill_rect(static_cast<int>(rng() % 400), static_cast<int>(rng() % 650), 40, 30,
                      rng() & 0xFFFFFF);
    kivo_ui_flush();
    kivo_ui_flush_wait();
    ASSERT_TRUE(card_shows_surface()) << "after change " << i;
  }
  EXPECT_EQ(g_card.flips, 13);
  kivo_ui_shutdown();
  EXPECT_EQ(g_card.closes, 1);
}

TEST_F(Drm, NothingIsDrawnIntoABufferStillOnScreen) {
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  kivo_ui_set_refresh_always_max(1);
  kivo_ui_fill_rect(0, 0, 480, 720, 0x112233);
  kivo_ui_flush();     // flip to buffer 1 queued; buffer 0 still scanned out
  g_card.hold = true;  // no vertical blank comes
  const std::vector<uint8_t> scanned = g_card.buf[0];
  for (int i = 0; i < 3; ++i) {
    kivo_ui_fill_rect(10 + 60 * i, 10, 50, 50, 0xFF0000);
    kivo_ui_flush();  // must wait for the flip, not draw into buffer 0
  }
  EXPECT_EQ(g_card.flips, 1);
  EXPECT_TRUE(g_card.buf[0] == scanned) << "the buffer being scanned out was written";
  g_card.hold = false;
  kivo_ui_flush();  // the blank came: now the held changes go out
  EXPECT_EQ(g_card.flips, 2);
  EXPECT_TRUE(card_shows_surface());
}

TEST_F(Drm, ACardTakenAwayIsAskedForAgainAndGetsTheWholeFrame) {
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  kivo_ui_set_refresh_always_max(1);
  draw_pattern(2);
  kivo_ui_flush();
  g_card.lost = true;
  kivo_ui_fill_rect(5, 300, 70, 70, 0xABCDEF);
  ::testing::internal::CaptureStderr();
  kivo_ui_flush();
  kivo_ui_fill_rect(5, 400, 70, 70, 0x123456);
  kivo_ui_flush();  // still away: asked for, nothing presented
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("DRM card was taken away"), std::string::npos) << err;
  EXPECT_GE(g_card.acquires, 1);
  g_card.lost = false;
  kivo_ui_flush();
  kivo_ui_flush_wait();
  EXPECT_TRUE(card_shows_surface());
}

// A terminal that switches by signals, recording the SDK's answers: 1 lets
// a switch away go ahead, B acknowledges the return, L is the leave.
struct FakeTerminal {
  int relsig = 0, acqsig = 0;
  std::string said;
  bool refuse = false;
};
FakeTerminal g_term;
const platform::console_ops kSwitchingConsole{
    [] {
      if (!g_term.refuse) return 7;
      errno = ENOTTY;
      return -1;
    },
    [](int) { g_term.said += 'L'; },
    [](int, int rel, int acq) {
      g_term.relsig = rel;
      g_term.acqsig = acq;
      return 0;
    },
    [](int, int answer) { g_term.said += answer == platform::kSwitchBack ? 'B' : char('0' + answer); },
};

TEST_F(Drm, ATerminalSwitchLetsTheCardGoAndTakesItBackWithTheWholeFrame) {
  g_term = FakeTerminal{};
  kivo_test::use_console(&kSwitchingConsole);
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  ASSERT_NE(g_term.relsig, 0);
  kivo_ui_set_refresh_always_max(1);
  draw_pattern(4);
  kivo_ui_flush();
  kivo_ui_flush_wait();
  const int flips = g_card.flips, acquires = g_card.acquires;

  raise(g_term.relsig);  // the kernel asks to switch away
  EXPECT_EQ(g_card.releases, 1);
  EXPECT_EQ(g_term.said, "1") << "let go of the card before the switch is allowed";
  kivo_ui_fill_rect(100, 200, 80, 80, 0x445566);  // drawn while away
  for (int i = 0; i < 3; ++i) kivo_ui_flush();
  EXPECT_EQ(g_card.flips, flips) << "presented while another terminal is shown";
  EXPECT_EQ(g_card.acquires, acquires) << "took the card back while away";

  raise(g_term.acqsig);  // shown again
  EXPECT_EQ(g_term.said, "1B");
  g_card.lost = false;
  kivo_ui_flush();
  kivo_ui_flush_wait();
  EXPECT_EQ(g_card.acquires, acquires + 1);
  EXPECT_TRUE(card_shows_surface()) << "the change made while away is missing";

  // Away and back with nothing drawn meanwhile: the return alone brings a frame.
  raise(g_term.relsig);
  raise(g_term.acqsig);
  g_card.lost = false;
  const int before = g_card.flips;
  kivo_ui_flush();
  EXPECT_EQ(g_card.flips, before + 1);
  EXPECT_EQ(g_card.acquires, acquires + 2);
  EXPECT_TRUE(card_shows_surface());
  kivo_ui_shutdown();
  EXPECT_EQ(g_term.said, "1B1BL");
  // After shutdown the two signals are the app's again.
  for (int sig : {g_term.relsig, g_term.acqsig}) {
    struct sigaction now {};
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << sig;
  }

  // Without a terminal nothing of this is set up.
  g_term = FakeTerminal{};
  g_term.refuse = true;
  kivo_test::use_console(&kSwitchingConsole);
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  EXPECT_EQ(g_term.relsig, 0);
}

TEST_F(Drm, FbdevStaysTheDefaultAndTheVariableChooses) {
  struct Case {
    const char* choice;
    bool fb;
    int kind;
  } const cases[] = {{nullptr, true, KIVO_DISPLAY_FBDEV},
                     {"drm", true, KIVO_DISPLAY_DRM},
                     {"fbdev", false, KIVO_DISPLAY_NONE},
                     {"none", false, KIVO_DISPLAY_NONE},
                     {nullptr, false, KIVO_DISPLAY_DRM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice ? c.choice : "auto");
    c.choice ? setenv("KIVO_UI_DISPLAY", c.choice, 1) : unsetenv("KIVO_UI_DISPLAY");
    if (c.fb) {
      fake_fb::install(480, 720, 16);
    } else {
      static platform::fb_ops no_fb = fake_fb::ops();
      no_fb.open = absent_open;
      kivo_test::use_display(&no_fb);
    }
    kivo_test::use_changed([](platform::backend& b) { b.drm = &kFakeCard; });
    ASSERT_EQ(kivo_ui_init(nullptr), 0);
    EXPECT_EQ(kivo_ui_display_kind(), c.kind);
    kivo_ui_shutdown();
  }
}

TEST_F(Drm, TurnedModeKeepsTheUprightSurface) {
  g_card.screen = {720, 480, 720 * 4};
  setenv("KIVO_UI_ROTATE", "90", 1);
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  EXPECT_EQ(kivo_ui_width(), 480);
  EXPECT_EQ(kivo_ui_height(), 720);
  kivo_ui_set_refresh_always_max(1);
  draw_pattern(3);
  kivo_ui_flush();
  // Surface (x, y) at panel (y, 479 - x).
  const std::vector<uint8_t>& b = g_card.buf[g_card.pending >= 0 ? g_card.pending : g_card.shown];
  for (int y = 0; y < 720; y += 7)
    for (int x = 0; x < 480; x += 5) {
      uint32_t want, got;
      std::memcpy(&want, kivo_ui_back_buf() + y * kivo_ui_back_buf_pitch() + x * 4, 4);
      std::memcpy(&got, b.data() + (479 - x) * g_card.screen.pitch + y * 4, 4);
      ASSERT_EQ(got, want >> 8) << x << "," << y;
    }
}

}  // namespace
