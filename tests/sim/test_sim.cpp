// The simulator run headless: gestures given as options, as a script or as
// raw finger records reach the app through the SDK's reader as on the
// device, the picture shows the frame presented with the shell's band, and
// an app with its own main runs as well.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "kivo_test.h"
#include "sim_run.h"

namespace {

using sim_test::load;
using sim_test::picture;
using sim_test::run;
using sim_test::same_in;

class Sim : public ::testing::Test {
protected:
  void SetUp() override {
    if (!*KIVO_SIM) GTEST_SKIP() << "kivo-sim not built (no SDL2)";
  }
};

// hello's home page: the TAP ME button, whose label counts the taps.
constexpr int kBtnX = 120, kBtnY = 300, kBtnW = 240, kBtnH = 62;

picture shot(const kivo_test::TempDir& dir, const std::string& name, std::vector<std::string> steps,
             const char* bin = KIVO_SIM) {
  std::vector<std::string> args{"--shot", dir.file(name + ".png"), "--after", "700"};
  args.insert(args.end(), steps.begin(), steps.end());
  const sim_test::result r = run(bin, args);
  EXPECT_EQ(r.status, 0) << name << ": " << r.err;
  return load(dir.file(name + ".png"));
}

TEST_F(Sim, TapsGivenAsOptionsScriptOrRawRecordsLookTheSame) {
  kivo_test::TempDir dir;
  const std::string tap = "240,330";
  ASSERT_TRUE(kivo_test::write_file(dir.file("taps.txt"),
                                    "# three taps on TAP ME\ntap 240,330\ntap 240,330\n"
                                    "after 20\ntap 240,330\n"));
  ASSERT_TRUE(kivo_test::write_file(dir.file("raw.txt"),
                                    "down 240,330\nmove 250,340\nup\nafter 50\n"
                                    "down 240,330\nup\nafter 50\ndown 240,330\nup\n"));
  const picture none = shot(dir, "none", {});
  const picture opts = shot(dir, "opts", {"--tap", tap, "--tap", tap, "--tap", tap});
  ASSERT_FALSE(none.empty());
  ASSERT_FALSE(opts.empty());
  EXPECT_EQ(opts.w, 480);
  EXPECT_EQ(opts.h, 720);
  EXPECT_FALSE(same_in(none, opts, kBtnX, kBtnY, kBtnW, kBtnH)) << "the taps changed nothing";

  for (const char* script : {"taps.txt", "raw.txt"}) {
    const picture p = shot(dir, script, {"--script", dir.file(script)});
    std::string where;
    EXPECT_TRUE(same_in(opts, p, kBtnX, kBtnY, kBtnW, kBtnH, &where))
        << script << " differs at " << where;
  }
  // A drag is no tap: the label stays as it was.
  const picture drag = shot(dir, "drag", {"--drag", "240,330,240,120,200"});
  EXPECT_TRUE(same_in(none, drag, kBtnX, kBtnY, kBtnW, kBtnH));
}

TEST_F(Sim, PullFromTheStatusBandReachesTheNotificationPull) {
  kivo_test::TempDir dir;
  const sim_test::result r = run(
      KIVO_SIM, {"--shot", dir.file("pull.png"), "--after", "700", "--drag", "240,5,240,300,200"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("notif_pull"), std::string::npos) << r.err;
  // The same drag lower down is a plain swipe.
  const sim_test::result low = run(
      KIVO_SIM, {"--shot", dir.file("low.png"), "--after", "700", "--drag", "240,100,240,400,200"});
  EXPECT_EQ(low.err.find("notif_pull"), std::string::npos) << low.err;
}

TEST_F(Sim, KeysReachTheAppAsPressAndRelease) {
  kivo_test::TempDir dir;
  const sim_test::result r = run(
      KIVO_SIM, {"--shot", dir.file("key.png"), "--after", "100", "--key", "28", "--after", "100"},
      {"KIVO_LOG_LEVEL=DEBUG"});
  EXPECT_EQ(r.status, 0) << r.err;
  size_t keys = 0;
  for (size_t at = r.err.find("DEBUG key"); at != std::string::npos;
       at = r.err.find("DEBUG key", at + 1))
    ++keys;
  EXPECT_EQ(keys, 2u) << r.err;  // hello logs every key event
}

// The PC keyboard types into the on-screen keyboard: pinyin typed with keys
// gives the same picture as the same letters tapped on its keys.
TEST_F(Sim, PinyinTypedWithPcKeysMatchesTappedKeys) {
  kivo_test::TempDir dir;
  // The demo page's text field, its keyboard, then the 中/EN key.
  const std::vector<std::string> open{"--tap",   "240,582", "--after", "300",   "--tap",
                                      "240,454", "--after", "300",     "--tap", "362,680"};
  auto with = [&](std::vector<std::string> steps) {
    std::vector<std::string> all = open;
    all.insert(all.end(), steps.begin(), steps.end());
    all.insert(all.end(), {"--after", "300"});
    return all;
  };
  // n i h a o, then space, which takes the first candidate; then h a o again.
  const picture keys = shot(dir, "keys",
                            with({"--key", "49", "--key", "23", "--key", "35", "--key", "30", "--key",
                                  "24", "--key", "57", "--key", "35", "--key", "30", "--key", "24"}));
  const picture taps = shot(
      dir, "taps",
      with({"--tap", "264,632", "--tap", "360,536", "--tap", "264,584", "--tap", "24,584", "--tap",
            "408,536", "--tap", "194,680", "--tap", "264,584", "--tap", "24,584", "--tap", "408,536"}));
  const picture none = shot(dir, "none", with({}));
  ASSERT_FALSE(keys.empty());
  std::string where;
  EXPECT_TRUE(same_in(keys, taps, 0, 420, 480, 300, &where)) << "differs at " << where;
  EXPECT_FALSE(same_in(keys, none, 0, 420, 480, 300)) << "the keys typed nothing";
}

TEST_F(Sim, EdgeBackSwipeEndsHelloAndTheLastFrameIsKept) {
  kivo_test::TempDir dir;
  const sim_test::result r = run(KIVO_SIM,
                                 {"--shot", dir.file("gone.png"), "--after", "700", "--drag",
                                  "5,400,300,400,200", "--after", "3000"},
                                 {}, 10000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("exit:swipe"), std::string::npos) << r.err;
  EXPECT_FALSE(load(dir.file("gone.png")).empty());
}

TEST_F(Sim, BandIsTheShellsUnlessTheAppIsFullscreen) {
  kivo_test::TempDir dir;
  const picture home = shot(dir, "home", {});
  const picture full = shot(dir, "full", {"--tap", "343,484", "--after", "300"});  // FULLSCREEN
  ASSERT_FALSE(home.empty());
  ASSERT_FALSE(full.empty());
  // The shell's band is black over the top 28 rows; the app's page shows
  // through once the app went fullscreen.
  EXPECT_EQ(home.at(200, 2), 0x000000u);
  EXPECT_EQ(home.at(200, 27), 0x000000u);
  EXPECT_NE(home.at(200, 28), 0x000000u);
  EXPECT_NE(full.at(200, 2), 0x000000u);
}

TEST_F(Sim, AppsWithAnEntryFunctionOrTheirOwnMainRun) {
  kivo_test::TempDir dir;
  // hello through hello_app_main: a tap on TAP ME changes its label.
  const picture before = shot(dir, "entry0", {}, KIVO_SIM_ENTRY);
  const picture after = shot(dir, "entry1", {"--tap", "240,330"}, KIVO_SIM_ENTRY);
  ASSERT_FALSE(before.empty());
  EXPECT_FALSE(same_in(before, after, kBtnX, kBtnY, kBtnW, kBtnH)) << "the tap changed nothing";

  // examples/minimal.c: the FLIP button at (140, 300, 200, 64) shows its
  // pressed look while the finger rests on it.
  const picture up = shot(dir, "up", {}, KIVO_SIM_MINIMAL);
  const picture held = shot(dir, "held", {"--down", "240,332", "--after", "300"}, KIVO_SIM_MINIMAL);
  ASSERT_FALSE(up.empty());
  EXPECT_FALSE(same_in(up, held, 140, 300, 200, 64)) << "no pressed look";
}

// examples/thermostat: its widgets take the touches and show what changed;
// a dismissed mode dialog leaves the mode as it was, row 0 picks Cool.
TEST_F(Sim, TheThermostatsWidgetsTakeTheirTouchesAndShowTheirChanges) {
  kivo_test::TempDir dir;
  const char* t = KIVO_SIM_THERMOSTAT;
  const picture start = shot(dir, "start", {}, t);
  const picture plus = shot(dir, "plus", {"--tap", "350,288", "--after", "200"}, t);
  const picture fan = shot(dir, "fan", {"--drag", "198,396,380,396,300", "--after", "200"}, t);
  const picture dismissed = shot(
      dir, "dismissed", {"--tap", "240,520", "--after", "300", "--tap", "240,690", "--after", "300"}, t);
  const picture cool = shot(dir, "cool",
                            {"--tap", "240,520", "--after", "300", "--tap", "240,334", "--after", "150",
                             "--tap", "240,334", "--after", "300"},
                            t);
  ASSERT_FALSE(start.empty());
  EXPECT_FALSE(same_in(start, plus, 24, 84, 432, 120)) << "+ did not change the temperature";
  EXPECT_TRUE(same_in(start, plus, 24, 344, 432, 72)) << "+ changed the fan";
  EXPECT_FALSE(same_in(start, fan, 24, 344, 432, 28)) << "the drag did not change the fan label";
  std::string where;
  EXPECT_TRUE(same_in(start, dismissed, 0, 28, 480, 692, &where)) << "dismissal changed " << where;
  EXPECT_FALSE(same_in(start, cool, 24, 204, 432, 32)) << "row 0 did not change the mode";
}

// A gesture scripted soon after start reaches the app, and the frame it
// changes reaches the picture with no further event, also when the rate
// limit held it back (a release right after the press's frame). minimal has
// no tick that would flush for it; hello shows the start-up case too.
TEST_F(Sim, EveryScriptedTapShowsInThePicture) {
  kivo_test::TempDir dir;
  struct target {
    const char* bin;
    int x, y, w, h;  // what a tap changes
  };
  const target flip_switch{KIVO_SIM_MINIMAL, 212, 400, 56, 32};  // FLIP at (140, 300, 200, 64)
  const target tap_me{KIVO_SIM, kBtnX, kBtnY, kBtnW, kBtnH};
  const picture minimal0 = shot(dir, "minimal0", {}, KIVO_SIM_MINIMAL);
  const picture hello0 = shot(dir, "hello0", {});
  const struct {
    const char* name;
    target t;
    std::vector<std::string> steps;
    bool changed;
  } cases[] = {
      {"tap at 300 ms", flip_switch, {"--after", "300", "--tap", "240,332", "--after", "300"}, true},
      {"release right after the press",
       flip_switch,
       {"--after", "700", "--down", "240,332", "--up"},
       true},
      {"two taps", flip_switch, {"--after", "300", "--tap", "240,332", "--tap", "240,332"}, false},
      {"hello, tap at once", tap_me, {"--tap", "240,330"}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--shot", dir.file("case.png")};
    args.insert(args.end(), c.steps.begin(), c.steps.end());
    const sim_test::result r = run(c.t.bin, args);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    const picture& before = c.t.bin == tap_me.bin ? hello0 : minimal0;
    const picture after = load(dir.file("case.png"));
    ASSERT_FALSE(after.empty()) << c.name;
    EXPECT_EQ(!same_in(before, after, c.t.x, c.t.y, c.t.w, c.t.h), c.changed) << c.name;
  }
}

TEST_F(Sim, BadOptionsAndScriptsAreRefused) {
  kivo_test::TempDir dir;
  ASSERT_TRUE(kivo_test::write_file(dir.file("bad.txt"), "tap 1,2\nwiggle 3\n"));
  ASSERT_TRUE(kivo_test::write_file(dir.file("nul.txt"), std::string("tap 1,2\0 junk\n", 15)));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--tap", "1"}, "tap: bad argument"},
      {{"--drag", "1,2,3,4"}, "drag: bad argument"},
      {{"--after", "-5"}, "negative time"},
      {{"--wiggle", "3"}, "unknown step"},
      {{"--script", dir.file("missing.txt")}, "cannot read script"},
      // Regression: a directory played as an empty script, the zero device
      // was read to 1 GiB (and --settings aborted on it), a FIFO held the
      // run until a signal, and a NUL ended a step early without a word.
      {{"--script", dir.path()}, "not a regular file"},
      {{"--script", "/dev/zero"}, "not a regular file"},
      {{"--settings", "/dev/zero"}, "not a regular file"},
      {{"--script", dir.file("fifo")}, "not a regular file"},
      {{"--settings", dir.file("fifo")}, "not a regular file"},
      {{"--record", dir.file("fifo"), "--shot", dir.file("x.png")}, "not a regular file"},
      {{"--script", dir.file("nul.txt")}, "nul.txt:1: a NUL byte"},
      {{"--script", dir.file("bad.txt")}, "bad.txt:2: unknown step 'wiggle'"},
      {{"--scale", "3"}, "usage"},
  };
  for (const auto& c : cases) {
    const sim_test::result r = run(KIVO_SIM, c.args, {}, 5000);
    EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args[1];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// Regression: a picture for a FIFO waited for a reader for ever.
TEST_F(Sim, APictureGoesOnlyToARegularFile) {
  kivo_test::TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const sim_test::result r = run(KIVO_SIM, {"--shot", dir.file("fifo")}, {}, 10000);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
}

// Regression: on a full disk --shot and --record left 0-byte files and the
// run exited 0.
TEST_F(Sim, AFullDiskFailsTheRun) {
  const std::string full = "/tmp/kivo-sim-full";
  KIVO_REQUIRE_SANDBOX(std::vector<std::string>{full});
  ASSERT_EQ(mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k,mode=1777"), 0) << strerror(errno);
  {
    // Every block taken.
    const int fd = open((full + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }
  kivo_test::TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--shot", full + "/a.png"}, "cannot write " + full + "/a.png: No space left"},
      {{"--record", full + "/r.txt", "--shot", dir.file("ok.png"), "--tap", "240,330"},
       "cannot write " + full + "/r.txt: No space left"},
  };
  for (const auto& c : cases) {
    const sim_test::result r = run(KIVO_SIM, c.args, {}, 15000);
    EXPECT_EQ(r.status, 1) << c.args[1] << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// Regression: a long step slept through SIGTERM, and through the app's own
// end, until SIGKILL. hello ends on SIGTERM, as on an edge swipe, and the
// run ends with it; an app that leaves SIGTERM alone has the simulator stop
// (128 + 15).
TEST_F(Sim, ALongStepEndsOnASignalOrWhenTheAppEnds) {
  kivo_test::TempDir dir;
  const struct {
    const char* bin;
    std::vector<std::string> steps;
    bool term;
  } cases[] = {
      {KIVO_SIM, {}, true},
      {KIVO_SIM, {"--after", "700", "--drag", "5,400,300,400,200"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term ? "SIGTERM" : "edge swipe");
    std::atomic<pid_t> pid{0};
    std::thread term([&] {
      while (!pid.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      if (c.term) kill(pid.load(), SIGTERM);
    });
    std::vector<std::string> args{"--shot", dir.file("a.png")};
    args.insert(args.end(), c.steps.begin(), c.steps.end());
    args.insert(args.end(), {"--after", "10000000"});
    const auto start = std::chrono::steady_clock::now();
    const sim_test::result r = run(c.bin, args, {}, 8000, &pid);
    term.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(load(dir.file("a.png")).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

// Regression: a drag to x = 10,000,000 over 4 s overflowed (undefined) and
// moved the finger to negative coordinates.
TEST_F(Sim, AFarDragMovesStraightToItsEnd) {
  kivo_test::TempDir dir;
  const sim_test::result r = run(KIVO_SIM,
                                 {"--record", dir.file("rec.txt"), "--shot", dir.file("a.png"),
                                  "--after", "600", "--drag", "0,0,10000000,0,4000"},
                                 {}, 15000);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string rec = kivo_test::read_file(dir.file("rec.txt"));
  long last = 0, moves = 0;
  for (size_t at = rec.find("move "); at != std::string::npos; at = rec.find("move ", at + 1), ++moves) {
    const long x = std::strtol(rec.c_str() + at + 5, nullptr, 10);
    EXPECT_GE(x, last) << rec.substr(at, 24);
    last = x;
  }
  EXPECT_EQ(moves, 250);
  EXPECT_EQ(last, 10000000);
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(KIVO_TEST_EMULATED)
constexpr bool kSimSanitized = true;  // no usable address-space limit
#else
constexpr bool kSimSanitized = false;
#endif

// hello's demo page opens the motion page from its "More" item; a short drag
// from the left edge leaves it there, a long one takes it back to the demo.
TEST_F(Sim, HellosMotionPageOpensFromTheDemoAndTheEdgeDragTakesItBack) {
  kivo_test::TempDir dir;
  ASSERT_TRUE(kivo_test::write_file(
      dir.file("motion.txt"), "tap 240,582\nafter 600\nshot " + dir.file("demo.png") +
                                  "\ntap 400,700\nafter 700\nshot " + dir.file("motion.png") +
                                  "\ndrag 5,400,110,400,200\nafter 700\nshot " + dir.file("short.png") +
                                  "\ndrag 5,400,330,400,200\nafter 700\n"));
  const picture back = shot(dir, "back", {"--script", dir.file("motion.txt")});
  const picture demo = load(dir.file("demo.png")), motion = load(dir.file("motion.png"));
  const picture kept = load(dir.file("short.png"));
  ASSERT_FALSE(demo.empty());
  ASSERT_FALSE(motion.empty());
  // The top bar's title tells the pages apart.
  EXPECT_FALSE(same_in(demo, motion, 0, 28, 480, 56)) << "More did not open the motion page";
  std::string where;
  EXPECT_TRUE(same_in(motion, kept, 0, 28, 480, 56, &where)) << "the short drag left at " << where;
  EXPECT_TRUE(same_in(demo, back, 0, 28, 480, 56, &where)) << "the long drag did not go back: " << where;
}

// Regression: with no display and no --shot the toolkit drew nowhere, and
// the simulator ran on with no window and no word.
TEST_F(Sim, NoDisplayWithoutAShotSaysSo) {
  const sim_test::result r = run(KIVO_SIM, {}, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="},
                                 10000);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("kivo-sim: no display to open a window on"), std::string::npos) << r.err;
}

// Regression: at a small address-space limit the app thread could not be
// made and an uncaught exception aborted the simulator. Whatever the limit,
// it ends by itself, and says why when it fails.
TEST_F(Sim, SmallAddressSpaceFailsWithAMessage) {
  if (kSimSanitized) GTEST_SKIP() << "a sanitizer runtime needs more address space than any limit";
  kivo_test::TempDir dir;
  for (int mib : {24, 32, 40, 48}) {
    SCOPED_TRACE(mib);
    const std::string cmd = "ulimit -v " + std::to_string(mib * 1024) + " && exec " KIVO_SIM " --shot " +
                            dir.file("a.png") + " --after 100";
    const sim_test::result r = run("sh", {"-c", cmd}, {}, 15000);
    ASSERT_NE(r.status, -1) << "killed by a signal: " << r.err;
    EXPECT_NE(r.status, 128 + SIGABRT) << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    if (r.status != 0) {
      EXPECT_FALSE(r.err.empty());
    }
  }
}

}  // namespace
