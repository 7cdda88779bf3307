// The simulator's window under a virtual X server, driven by real pointer
// events: three clicks on TAP ME show on screen as the headless run shows
// three taps, and the session recorded meanwhile replays to the same
// picture. Skipped where Xvfb, xdotool or xwd are not installed
// (scripts/bootstrap sim installs them).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "kivo_test.h"
#include "sim_run.h"

namespace {

using sim_test::picture;

constexpr int kBtnX = 120, kBtnY = 300, kBtnW = 240, kBtnH = 62;

bool on_path(const char* name) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= dirs.size()) {
    const size_t colon = dirs.find(':', at);
    const std::string dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  return false;
}

uint32_t be32(const std::string& d, size_t off) {
  const auto* p = reinterpret_cast<const unsigned char*>(d.data() + off);
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A 24-bit TrueColor window dump (xwd) as 0xRRGGBB words.
picture load_xwd(const std::string& path) {
  picture p;
  const std::string d = kivo_test::read_file(path);
  if (d.size() < 100) return p;
  const uint32_t header = be32(d, 0), w = be32(d, 16), h = be32(d, 20), order = be32(d, 28);
  const uint32_t bpp = be32(d, 44), line = be32(d, 48), ncolors = be32(d, 76);
  const size_t start = header + (size_t)ncolors * 12;
  if (bpp != 32 || w > 4096 || h > 4096 || d.size() < start + (size_t)line * h) return p;
  p.w = (int)w;
  p.h = (int)h;
  p.px.resize((size_t)w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const auto* q = reinterpret_cast<const unsigned char*>(d.data() + start + (size_t)y * line +
                                                             x * 4);
      const uint32_t v = order == 0 ? (uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0])
                                    : (uint32_t{q[1]} << 16 | uint32_t{q[2]} << 8 | q[3]);
      p.px[(size_t)y * w + x] = v;
    }
  return p;
}

// Xvfb on a display number of its choosing; killed when the object goes.
class Xvfb {
public:
  bool start() {
    int p[2];
    if (pipe(p) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(p[0]);
      const std::string fd = std::to_string(p[1]);
      // Clients reach it through the abstract socket alone: no
      // /tmp/.X11-unix made and left behind. -noreset: a server resets
      // when its last client leaves and refuses connections meanwhile, so
      // the next simulator or X tool would find no display.
      execlp("Xvfb", "Xvfb", "-screen", "0", "480x720x24", "-nolisten", "tcp", "-nolisten", "unix",
             "-noreset", "-displayfd", fd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(p[1]);
    // The server writes the number and then, separately, a newline, and
    // exits when that second write fails: keep the pipe open until the
    // whole line is in.
    char buf[16] = {};
    size_t have = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (have < sizeof buf - 1 && !std::memchr(buf, '\n', have)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd pf{p[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&pf, 1, static_cast<int>(left.count())) != 1) break;
      const ssize_t n = read(p[0], buf + have, sizeof buf - 1 - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      have += static_cast<size_t>(n);
    }
    close(p[0]);
    if (!std::memchr(buf, '\n', have)) return false;
    display_ = ":" + std::string(buf, strcspn(buf, "\n"));
    return true;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

private:
  pid_t pid_ = -1;
  std::string display_;
};

// The first X tool not installed, or null.
const char* missing_x_tool() {
  for (const char* tool : {"Xvfb", "xdotool", "xwd"})
    if (!on_path(tool)) return tool;
  return nullptr;
}

// A virtual X server and a folder for each test; skipped where the X tools
// are missing, except under make test-sim (KIVO_SIM_NEED_X), where that fails.
class SimWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (!*KIVO_SIM) GTEST_SKIP() << "kivo-sim not built (no SDL2)";
    if (const char* tool = missing_x_tool()) {
      if (getenv("KIVO_SIM_NEED_X")) FAIL() << tool << " is not installed (scripts/bootstrap sim)";
      GTEST_SKIP() << tool << " is not installed (scripts/bootstrap sim)";
    }
    // Mesa (in the server and in the simulator) keeps a shader cache under
    // the user's home, found from the password file: keep it in here.
    setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    setenv("MESA_SHADER_CACHE_DIR", dir.file("cache").c_str(), 1);
    ASSERT_TRUE(x.start()) << "Xvfb did not start";
    env = {"DISPLAY=" + x.display()};
  }

  // Polls for the simulator's window for up to 15 s; the server may still
  // be settling. 0 when found, else xdotool's status (its stderr in *why).
  int find_window(std::string* why) {
    int found = -1;
    for (int i = 0; i < 30 && found != 0; ++i) {
      const sim_test::result r = sim_test::run("xdotool", {"search", "--name", "kivo-sim"}, env, 5000);
      found = r.status;
      *why = r.err;
      if (found != 0) usleep(500 * 1000);
    }
    return found;
  }

  // A simulator in a window beside the test's X tools; stop() ends it with
  // SIGTERM, as the device ends an app, and returns how it ended.
  class Running {
  public:
    Running(const char* sim, std::vector<std::string> args, const std::vector<std::string>& env) {
      // The display's client libraries (X11, D-Bus, loaded by SDL) keep
      // allocations past exit that are not ours: no leak check for the window.
      std::vector<std::string> window_env = env;
      const char* asan = getenv("ASAN_OPTIONS");
      window_env.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0");
      thread_ = std::thread([this, sim, args, window_env] {
        result_ = sim_test::run(sim, args, window_env, 30000, &pid_);
      });
    }
    sim_test::result stop() {
      while (pid_.load() == 0) usleep(1000);
      if (pid_.load() > 0) kill(pid_.load(), SIGTERM);
      thread_.join();
      return result_;
    }

  private:
    std::atomic<pid_t> pid_{0};
    sim_test::result result_;
    std::thread thread_;
  };

  kivo_test::TempDir dir;
  Xvfb x;
  std::vector<std::string> env;
};

// An app may set environment variables as it starts while the window's
// toolkit reads them as it starts; glibc's setenv beside a concurrent getenv
// reads freed memory. Several runs: the crash came at a random point.
TEST_F(SimWindow, AnAppThatSetsItsEnvironmentAsItStartsGetsItsWindow) {
  for (int run = 0; run < 3; ++run) {
    Running sim(KIVO_SIM_SETENV, {}, env);
    std::string why;
    const int found = find_window(&why);
    const sim_test::result r = sim.stop();
    EXPECT_EQ(found, 0) << "run " << run << ": no window: " << why << r.err;
    EXPECT_EQ(r.status, 0) << "run " << run << ": " << r.err;
    if (found != 0 || r.status != 0) break;
  }
}

TEST_F(SimWindow, ClicksOnTapMeShowAsTapsAndReplayFromTheRecording) {
  // What the button shows untouched and after three taps, headless.
  const auto headless = [&](const std::string& name, std::vector<std::string> steps) {
    std::vector<std::string> args{"--shot", dir.file(name)};
    args.insert(args.end(), steps.begin(), steps.end());
    EXPECT_EQ(sim_test::run(KIVO_SIM, args).status, 0) << name;
    return sim_test::load(dir.file(name));
  };
  const picture none = headless("none.png", {"--after", "700"});
  const picture taps = headless(
      "taps.png", {"--after", "700", "--tap", "240,330", "--tap", "240,330", "--tap", "240,330"});
  ASSERT_FALSE(none.empty());
  ASSERT_FALSE(taps.empty());

  Running running(KIVO_SIM, {"--record", dir.file("rec.txt")}, env);
  const auto xdo = [&](std::vector<std::string> args) {
    return sim_test::run("xdotool", args, env, 15000).status;
  };
  // Polls the screen (at most 10 s) until the button looks like want's.
  picture screen;
  const auto wait_for = [&](const picture& want) {
    for (int i = 0; i < 100; ++i) {
      if (sim_test::run("xwd", {"-root", "-silent", "-out", dir.file("window.xwd")}, env).status == 0) {
        screen = load_xwd(dir.file("window.xwd"));
        if (sim_test::same_in(screen, want, kBtnX, kBtnY, kBtnW, kBtnH)) return true;
      }
      usleep(100 * 1000);
    }
    return false;
  };
  std::string why;
  const int found = find_window(&why);
  bool home = false, tapped = false;
  int clicks = -1;
  if (found == 0 && (home = wait_for(none))) {
    usleep(800 * 1000);  // the app takes no touch in its first 500 ms
    clicks = xdo({"mousemove", "240", "330", "click", "--repeat", "3", "--delay", "150", "1"});
    tapped = wait_for(taps);
  }
  const sim_test::result sim = running.stop();
  ASSERT_EQ(found, 0) << "no kivo-sim window: " << why << sim.err;
  ASSERT_TRUE(home) << "the window never showed the home page";
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(screen.w, 480);
  EXPECT_EQ(screen.h, 720);
  EXPECT_TRUE(tapped) << "the window never showed the three taps";
  EXPECT_EQ(sim.status, 0) << sim.err;

  // The recorded session replays headless to the same button.
  const picture replay = headless("replay.png", {"--script", dir.file("rec.txt")});
  std::string where;
  EXPECT_TRUE(sim_test::same_in(screen, replay, kBtnX, kBtnY, kBtnW, kBtnH, &where))
      << "the replayed recording differs at " << where << "; script:\n"
      << kivo_test::read_file(dir.file("rec.txt"));
}

}  // namespace
