// The hello executable driven as a user drives it: touches are written as
// kernel input-event records into a FIFO at /dev/input/event0 (private mount
// namespace), the app's log comes back on its standard error, and what the
// log cannot show is checked in its frame dump (KIVO_UI_DUMP) against
// widgets drawn the same way in this process. Every wait is bounded; a child
// that overruns is killed.
#include "child.h"
#include "kivo_test.h"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <kivo_ui.h>

namespace {

constexpr const char* kDump = "/tmp/hello.ppm";
// ms, for every single expectation. Generous: a sanitizer build on a loaded
// machine can be seconds behind the touches it was sent (each step of a
// drag repaints a whole page), and a wait that is met returns at once.
constexpr int kWait = 60000;

// The last frame the app presented.
struct Frame {
  int w = 0, h = 0;
  std::string rgb;

  bool load() {
    const std::string f = kivo_test::read_file(kDump);
    const std::string head = "P6\n480 720\n255\n";
    if (f.size() != head.size() + 480 * 720 * 3 || f.compare(0, head.size(), head) != 0) return false;
    w = 480;
    h = 720;
    rgb = f.substr(head.size());
    return true;
  }
  uint32_t px(int x, int y) const {
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (y * w + x) * 3;
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  int count(int x, int y, int cw, int ch, uint32_t color) const {
    int n = 0;
    for (int j = y; j < y + ch; j++)
      for (int i = x; i < x + cw; i++) n += px(i, j) == color;
    return n;
  }
  // The rectangle matches this process's back buffer pixel for pixel.
  bool matches_back_buffer(int x, int y, int cw, int ch) const {
    for (int j = y; j < y + ch; j++)
      for (int i = x; i < x + cw; i++)
        if (px(i, j) != kivo_test::pixel(i, j)) return false;
    return true;
  }
};

class Hello : public ::testing::Test {
protected:
  void SetUp() override {
    KIVO_REQUIRE_SANDBOX();
    ASSERT_EQ(mkfifo("/dev/input/event0", 0600), 0) << strerror(errno);
    // This process draws reference widgets off-screen; it must not dump.
    unsetenv("KIVO_UI_DUMP");
    unsetenv("KIVO_LOG_DIR");
    // The app's font set, for the references here and (inherited) for hello.
    setenv("KIVO_FONT_PNG", KIVO_TEST_FONT_DIR "/font.png", 1);
    setenv("KIVO_FONT_IDX", KIVO_TEST_FONT_DIR "/font.idx", 1);
    const kivo_ui_size_t size = {480, 720};
    ASSERT_EQ(kivo_ui_init(&size), 0);
    pal_ = kivo_theme_get();
  }

  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }

  // Starts hello and waits until its reader has the FIFO open and the run
  // loop's start-up cooldown (taps dropped) is over.
  void launch(std::vector<std::string> env = {}) {
    env.push_back(std::string("KIVO_UI_DUMP=") + kDump);
    env.push_back("KIVO_IPC_SOCK=/tmp/no-launcher.sock");
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    app_ = std::make_unique<app_test::Child>();
    ASSERT_TRUE(app_->start(KIVO_HELLO, env));
    const uint64_t end = app_test::now_ms() + kWait;
    while (fd_ < 0 && app_test::now_ms() < end) {
      fd_ = open("/dev/input/event0", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd_ < 0) app_->pump(10);
    }
    ASSERT_GE(fd_, 0) << "the app never opened its input node\n" << app_->err();
    settle(700);
    ASSERT_TRUE(wait_frame([](const Frame&) { return true; })) << "no frame dumped";
  }

  void settle(int ms) {
    const uint64_t end = app_test::now_ms() + static_cast<uint64_t>(ms);
    while (app_test::now_ms() < end) app_->pump(10);
  }

  void rec(int type, int code, int value) {
    input_event ev{};
    ev.type = static_cast<uint16_t>(type);
    ev.code = static_cast<uint16_t>(code);
    ev.value = value;
    ASSERT_EQ(write(fd_, &ev, sizeof ev), static_cast<ssize_t>(sizeof ev));
  }
  void at(int x, int y) {
    rec(EV_ABS, ABS_MT_POSITION_X, x);
    rec(EV_ABS, ABS_MT_POSITION_Y, y);
    rec(EV_SYN, SYN_REPORT, 0);
  }
  void press(int x, int y) {
    rec(EV_KEY, BTN_TOUCH, 1);
    at(x, y);
  }
  // One write: an app that exits on this release (a back swipe) may be gone
  // before a second write, which would then raise SIGPIPE here.
  void lift() {
    input_event ev[2]{};
    ev[0].type = EV_KEY;
    ev[0].code = BTN_TOUCH;
    ev[1].type = EV_SYN;
    ev[1].code = SYN_REPORT;
    ASSERT_EQ(write(fd_, ev, sizeof ev), static_cast<ssize_t>(sizeof ev));
  }
  void tap(int x, int y) {
    press(x, y);
    settle(40);
    lift();
    settle(120);
  }
  // A drag in steps of 10 px from (x0, y0) to (x1, y1), one axis at a time.
  void drag(int x0, int y0, int x1, int y1) {
    press(x0, y0);
    settle(30);
    const int steps = (std::abs(x1 - x0) + std::abs(y1 - y0)) / 10;
    for (int i = 1; i <= steps; i++) {
      at(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
      settle(8);
    }
    lift();
    settle(120);
  }

  bool wait_frame(const std::function<bool(const Frame&)>& ok) {
    const uint64_t end = app_test::now_ms() + kWait;
    Frame f;
    while (app_test::now_ms() < end) {
      if (f.load() && ok(f)) return true;
      app_->pump(30);
    }
    return false;
  }

  bool log_has(const std::string& line) { return app_->wait_err(line, kWait); }

  // Ends the app and expects the normal teardown.
  void expect_clean_exit() {
    EXPECT_EQ(app_->wait_exit(kWait), 0) << app_->err();
    EXPECT_NE(app_->err().find(" INFO exit\n"), std::string::npos) << app_->err();
  }

  std::unique_ptr<app_test::Child> app_;
  int fd_ = -1;
  const kivo_palette_t* pal_ = nullptr;
};

TEST_F(Hello, TapMeThreeTimesLeavesTappedX3) {
  launch();
  for (int i = 0; i < 3; i++) tap(240, 330);
  // The same button drawn here is what the app must show.
  kivo_ui_clear(pal_->bg);
  kivo_widget_t* want = kivo_btn_create(120, 300, 240, 64, "TAPPED x3");
  kivo_widget_draw(want);
  EXPECT_TRUE(wait_frame([](const Frame& f) { return f.matches_back_buffer(124, 304, 232, 56); }));
  kivo_widget_free(want);
  kill(app_->pid(), SIGTERM);
  expect_clean_exit();
}

TEST_F(Hello, FullscreenAndBackThenBackSwipeExits) {
  launch();
  const uint32_t accent = kivo_test::stored(pal_->accent);
  const uint32_t bg = kivo_test::stored(pal_->bg);
  tap(344, 485);  // FULLSCREEN
  EXPECT_TRUE(log_has("fullscreen ON (collapsed), activity->1\n")) << app_->err();
  EXPECT_TRUE(wait_frame([&](const Frame& f) { return f.px(240, 600) == accent; }));
  tap(240, 600);  // anywhere
  EXPECT_TRUE(log_has("fullscreen OFF (restore), activity->1\n")) << app_->err();
  EXPECT_TRUE(wait_frame([&](const Frame& f) { return f.px(240, 650) == bg; }));

  drag(5, 300, 165, 300);  // back swipe from the left edge
  EXPECT_TRUE(log_has("exit:swipe\n")) << app_->err();
  expect_clean_exit();
  const std::string& log = app_->err();
  EXPECT_LT(log.find("exit:swipe\n"), log.find(" INFO exit\n"));
}

TEST_F(Hello, WidgetsDemoScrollsTogglesAndCountsFabTaps) {
  launch();
  const uint32_t primary = kivo_test::stored(pal_->primary);
  const int h = kivo_ui_statusbar_height();
  tap(240, 582);  // WIDGETS DEMO
  EXPECT_TRUE(log_has("demo enter scroll=0\n")) << app_->err();
  // The switch (on: primary track) at its place for scroll 0.
  EXPECT_TRUE(wait_frame([&](const Frame& f) { return f.count(16, h + 288, 56, 32, primary) > 50; }));

  drag(240, 500, 240, 300);  // the page follows the finger up by 200 px
  const int sy = h + 288 - 200;
  EXPECT_TRUE(wait_frame([&](const Frame& f) {
    return f.count(16, sy, 56, 32, primary) > 50 && f.count(16, h + 288, 56, 32, primary) == 0;
  }));

  tap(30, sy + 16);  // the switch: off
  EXPECT_TRUE(wait_frame([&](const Frame& f) { return f.count(16, sy, 56, 32, primary) == 0; }));

  tap(434, 644);  // the FAB, twice
  tap(434, 644);
  kivo_ui_clear(pal_->bg);
  kivo_widget_t* want = kivo_fab_create(406, 616, 56, "+2");
  kivo_widget_draw(want);
  // Inside its disc, clear of the content around the corners.
  EXPECT_TRUE(wait_frame([](const Frame& f) { return f.matches_back_buffer(419, 629, 30, 30); }));
  kivo_widget_free(want);

  kill(app_->pid(), SIGTERM);
  expect_clean_exit();
}

// The demo's DIALOG and SHEET buttons open the app's "Pick a fruit" dialog
// and "Options" sheet; each answer is logged and the screen comes back.
TEST_F(Hello, DemoDialogAndSheetAnswersAreLogged) {
  launch();
  const int h = kivo_ui_statusbar_height();
  const int th = kivo_ui_text_height(pal_->title_size);
  const uint32_t bg = kivo_test::stored(pal_->bg);
  tap(240, 582);  // WIDGETS DEMO
  ASSERT_TRUE(log_has("demo enter scroll=0\n")) << app_->err();
  drag(240, 500, 240, 200);  // scroll 300
  const int by = h - 300 + 850 + 22;

  // A modal empties the input queue when it opens, so the tap that answers
  // it waits until its dimmed screen was presented: sent while the app is
  // still working through the drag, it would be emptied with the queue. The
  // next modal is opened only once the screen is back, so that the last
  // frame of the one before cannot pass for it.
  const auto dimmed = [&](bool on) {
    return wait_frame([&](const Frame& f) { return (f.px(472, 400) != bg) == on; });
  };
  tap(120, by);  // DIALOG: 3 rows, "Banana" preselected
  ASSERT_TRUE(dimmed(true)) << "the dialog never showed\n" << app_->err();
  const int card_h = th + 3 * 48 + 60;
  const int row1 = (720 - card_h) / 2 + th + 36 + 48;
  tap(240, row1 + 24);  // the preselected row confirms with one tap
  EXPECT_TRUE(log_has("dialog result=1\n")) << app_->err();
  ASSERT_TRUE(dimmed(false)) << "the dialog's screen was not put back";

  tap(340, by);  // SHEET: Copy, Delete, Share
  ASSERT_TRUE(dimmed(true)) << "the sheet never showed\n" << app_->err();
  const int top = 720 - (th + 3 * 48 + 56);
  tap(240, top + th + 36 + 2 * 48 + 24);  // "Share"
  EXPECT_TRUE(log_has("sheet result=2\n")) << app_->err();
  EXPECT_TRUE(dimmed(false)) << "the sheet's screen was not put back";

  kill(app_->pid(), SIGTERM);
  expect_clean_exit();
}

// Text typed on the keyboard lands in the demo's text field and stays there
// when the page is rebuilt at another scroll.
TEST_F(Hello, DemoTextFieldKeepsTypedTextAcrossAScroll) {
  launch();
  const int h = kivo_ui_statusbar_height();
  tap(240, 582);  // WIDGETS DEMO
  ASSERT_TRUE(log_has("demo enter scroll=0\n")) << app_->err();
  tap(240, h + 426);  // the text field: the keyboard opens
  // It empties the input queue when it opens: type once its input line shows.
  const uint32_t line = kivo_test::stored(pal_->surface_container_high);
  ASSERT_TRUE(wait_frame([&](const Frame& f) { return f.px(470, 425) == line; })) << app_->err();
  tap(2 + 48 * 5 + 22, 566 + 18);  // "h"
  tap(2 + 48 * 7 + 22, 518 + 18);  // "i"
  tap(386 + 46, 662 + 18);         // OK
  settle(200);
  drag(240, 500, 240, 400);  // scroll 100: a rebuild

  char text[32] = "hi";
  kivo_ui_clear(pal_->bg);
  kivo_widget_t* want = kivo_textfield_create(16, h + 304, 448, 44, "Type here...", text, sizeof text,
                                              0);
  kivo_widget_draw(want);
  EXPECT_TRUE(wait_frame([&](const Frame& f) { return f.matches_back_buffer(20, h + 308, 440, 36); }))
      << app_->err();
  kivo_widget_free(want);

  kill(app_->pid(), SIGTERM);
  expect_clean_exit();
}

// Regression: with its standard error a pipe nobody reads any more, hello
// died of SIGPIPE at its next log line. Its lines are lost; it runs on and
// exits cleanly.
TEST_F(Hello, StandardErrorClosedUnderItDoesNotKillIt) {
  launch();
  app_->close_err();
  tap(240, 330);
  settle(200);
  kill(app_->pid(), SIGTERM);
  EXPECT_EQ(app_->wait_exit(kWait), 0) << "128 + 13 is SIGPIPE";
}

TEST_F(Hello, SigtermEndsItCleanlyOnEveryPage) {
  struct {
    const char* page;
    int x, y;  // the tap that opens it, none for home
    const char* entered;
  } const cases[] = {{"home", -1, -1, nullptr},
                     {"fullscreen", 344, 485, "fullscreen ON"},
                     {"demo", 240, 582, "demo enter scroll=0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    launch({"KIVO_LOG_LEVEL=DEBUG"});
    if (c.entered) {
      tap(c.x, c.y);
      EXPECT_TRUE(log_has(c.entered)) << app_->err();
    } else {
      rec(EV_KEY, KEY_ENTER, 1);  // keys log at DEBUG, shown at level 0
      rec(EV_KEY, KEY_ENTER, 0);
      rec(EV_SYN, SYN_REPORT, 0);
      EXPECT_TRUE(log_has(" DEBUG key\n")) << app_->err();
    }
    kill(app_->pid(), SIGTERM);
    expect_clean_exit();
  }
}

}  // namespace
