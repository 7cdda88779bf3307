// Soak: hello driven through its real touch path for a long time. Inside a
// private mount namespace a FIFO stands at /dev/input/event0 and this program
// writes kernel input-event records into it: a seeded random stream of taps,
// drags, swipes, notification pulls and short left-edge drags, at finger
// speed. Meanwhile it reads hello's standard error and samples its resident
// memory. It passes when hello is still running at the end, stops cleanly on
// SIGTERM, printed no sanitizer report, and its resident memory after the
// warm-up never rose more than the allowed slack above what it was then.
// The first minute or two is warm-up (pages and dialogs met for the first
// time, ASan's quarantine filling): memory is judged only on runs with a
// full minute of warm-up, that is of at least three minutes.
//
// Back swipes are left out: on the home page one ends the app. The other
// pages are left by taps (the fullscreen page on any tap, the demo page
// through its top bar), dialogs and sheets by taps outside them.
//
// Environment: SOAK_TIME seconds (default 600), SOAK_SEED (default 1),
// SOAK_WARMUP seconds before the memory baseline (default 60, at most a
// third of SOAK_TIME), SOAK_RSS_SLACK_KB (default 8192).
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kivo_test.h"

namespace {

uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

long env_long(const char* name, long def) {
  const char* v = getenv(name);
  return v && *v ? strtol(v, nullptr, 10) : def;
}

// xorshift: the same seed gives the same stream.
uint64_t g_rng = 1;
uint32_t rnd(uint32_t n) {
  g_rng ^= g_rng << 13;
  g_rng ^= g_rng >> 7;
  g_rng ^= g_rng << 17;
  return (uint32_t)(g_rng % n);
}

pid_t g_pid = -1;
int g_err = -1;      // hello's standard error
int g_fifo = -1;     // the touch node, our end
std::string g_tail;  // the last part of hello's standard error
bool g_report = false;
long g_gestures = 0;
// What hello logged it did: proof that the touches reached it.
struct Seen {
  const char* line;
  long n;
} g_seen[] = {{"demo enter", 0},
              {"fullscreen ON", 0},
              {"dialog result", 0},
              {"sheet result", 0},
              {"notify", 0}};
std::string g_line;
const char* g_fail = nullptr;

// Reads what hello wrote to standard error, watching for sanitizer reports.
void pump(int ms) {
  pollfd p = {g_err, POLLIN, 0};
  if (g_err < 0 || poll(&p, 1, ms) <= 0) return;
  char buf[8192];
  const ssize_t n = read(g_err, buf, sizeof buf);
  if (n <= 0) {
    close(g_err);
    g_err = -1;
    return;
  }
  g_tail.append(buf, (size_t)n);
  for (ssize_t i = 0; i < n; ++i) {
    if (buf[i] != '\n') {
      if (g_line.size() < 512) g_line += buf[i];
      continue;
    }
    for (Seen& s : g_seen)
      if (g_line.find(s.line) != std::string::npos) ++s.n;
    g_line.clear();
  }
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                           "runtime error:", "WARNING: ThreadSanitizer", "exit:swipe"})
    if (g_tail.find(mark) != std::string::npos) g_report = true;
  if (!g_report && g_tail.size() > 65536) g_tail.erase(0, g_tail.size() - 4096);
}

void sleep_ms(int ms) {
  const uint64_t end = now_ms() + (uint64_t)ms;
  while (now_ms() < end) pump((int)(end - now_ms()));
}

// Writes one record; a FIFO that stays full means hello stopped reading.
void emit(uint16_t type, uint16_t code, int32_t value) {
  input_event ev{};
  ev.type = type;
  ev.code = code;
  ev.value = value;
  const uint64_t give_up = now_ms() + 10000;
  while (write(g_fifo, &ev, sizeof ev) != (ssize_t)sizeof ev) {
    if (errno != EAGAIN || now_ms() > give_up) {
      g_fail = "hello stopped reading its touch node";
      return;
    }
    pump(5);
  }
}

void at(int x, int y) {
  emit(EV_ABS, ABS_X, x);
  emit(EV_ABS, ABS_Y, y);
  emit(EV_SYN, SYN_REPORT, 0);
}

// One touch from (x0, y0) to (x1, y1) in steps, about 8 ms apart.
void stroke(int x0, int y0, int x1, int y1, int steps, int hold_ms) {
  emit(EV_KEY, BTN_TOUCH, 1);
  at(x0, y0);
  for (int i = 1; i <= steps && !g_fail; ++i) {
    sleep_ms(8);
    at(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  }
  sleep_ms(hold_ms);
  emit(EV_KEY, BTN_TOUCH, 0);
  emit(EV_SYN, SYN_REPORT, 0);
  ++g_gestures;
}

void gesture() {
  const uint32_t kind = rnd(100);
  const int x = 24 + (int)rnd(456), y = 28 + (int)rnd(692);
  if (kind < 55) {
    stroke(x, y, x + (int)rnd(9) - 4, y + (int)rnd(9) - 4, 1, (int)rnd(120));  // tap
  } else if (kind < 75) {
    stroke(x, y, 24 + (int)rnd(456), 28 + (int)rnd(692), 4 + (int)rnd(30), 0);  // drag
  } else if (kind < 85) {
    const int d = 70 + (int)rnd(300);  // vertical swipe, either way
    stroke(x, y, x + (int)rnd(21) - 10, rnd(2) ? y - d : y + d, 6, 0);
  } else if (kind < 92) {
    stroke(x, y, x + 70 + (int)rnd(200), y + (int)rnd(21) - 10, 6, 0);  // swipe right
  } else if (kind < 96) {
    stroke(x, (int)rnd(28), x, 100 + (int)rnd(400), 8, 0);  // from the status bar
  } else {
    const int ox = (int)rnd(24);  // a left-edge drag that stays short of a back swipe
    stroke(ox, y, ox + (int)rnd(60), y + (int)rnd(11) - 5, 10, 0);
  }
  sleep_ms(20 + (int)rnd(200));
}

long rss_kb() {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)g_pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb;
}

bool start_hello() {
  int e[2];
  if (pipe2(e, O_CLOEXEC) != 0) return false;
  g_pid = fork();
  if (g_pid == 0) {
    dup2(e[1], 2);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    setenv("KIVO_IPC_SOCK", "/tmp/no-launcher.sock", 1);
    unsetenv("KIVO_UI_DUMP");
    unsetenv("KIVO_LOG_DIR");
    execl(KIVO_HELLO, KIVO_HELLO, (char*)nullptr);
    _exit(127);
  }
  close(e[1]);
  g_err = e[0];
  return g_pid > 0;
}

}  // namespace

int main() {
  const long secs = env_long("SOAK_TIME", 600);
  g_rng = (uint64_t)env_long("SOAK_SEED", 1) * 0x9E3779B97F4A7C15ull | 1;
  long warmup = env_long("SOAK_WARMUP", 60);
  if (warmup > secs / 3) warmup = secs / 3;
  const long slack = env_long("SOAK_RSS_SLACK_KB", 8192);

  std::string why;
  if (!kivo_test::enter_sandbox(&why)) {
    printf("FAIL soak: no private mount namespace: %s\n", why.c_str());
    return 1;
  }
  if (mkfifo("/dev/input/event0", 0600) != 0 ||
      (g_fifo = open("/dev/input/event0", O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0) {
    printf("FAIL soak: touch node: %s\n", strerror(errno));
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  if (!start_hello()) {
    printf("FAIL soak: cannot start %s\n", KIVO_HELLO);
    return 1;
  }
  sleep_ms(1500);  // hello starts its reader on its first loop

  const uint64_t t0 = now_ms(), end = t0 + (uint64_t)secs * 1000;
  uint64_t next_sample = t0;
  long base = -1, peak = -1, first = -1;
  uint64_t last_minute = 0;
  int st = 0;
  bool exited = false;
  while (now_ms() < end && !g_fail && !g_report) {
    gesture();
    if (waitpid(g_pid, &st, WNOHANG) == g_pid) {
      exited = true;
      g_fail = "hello ended during the soak";
      break;
    }
    if (now_ms() >= next_sample) {
      next_sample += 5000;
      const long kb = rss_kb();
      const uint64_t at_s = (now_ms() - t0) / 1000;
      if (at_s / 60 != last_minute) {  // one line a minute for the long runs
        last_minute = at_s / 60;
        printf("     %4llu s: %ld gestures, resident memory %ld kB\n", (unsigned long long)at_s,
               g_gestures, kb);
        fflush(stdout);
      }
      if (first < 0) first = kb;
      if (now_ms() - t0 >= (uint64_t)warmup * 1000) {
        if (base < 0) base = kb;
        if (kb > peak) peak = kb;
      }
    }
  }
  const double ran = (double)(now_ms() - t0) / 1000.0;

  if (!exited) {
    kill(g_pid, SIGTERM);
    const uint64_t give_up = now_ms() + 10000;
    while (waitpid(g_pid, &st, WNOHANG) != g_pid) {
      if (now_ms() > give_up) {
        kill(g_pid, SIGKILL);
        waitpid(g_pid, &st, 0);
        if (!g_fail) g_fail = "hello did not stop on SIGTERM";
        break;
      }
      pump(20);
    }
  }
  for (int i = 0; i < 50 && g_err >= 0; ++i) pump(20);  // the exit's leak report
  if (!g_fail && !(WIFEXITED(st) && WEXITSTATUS(st) == 0)) g_fail = "hello's exit status is not 0";
  if (g_report) g_fail = "hello printed a sanitizer report or left through a back swipe";
  const bool judged = warmup >= 60;
  if (!g_fail && judged && base >= 0 && peak - base > slack)
    g_fail = "resident memory grew after the warm-up";

  printf(
      "%s soak: %ld gestures in %.0f s (seed %ld), resident memory %ld kB at start, %ld kB "
      "after %ld s, peak %ld kB%s%s%s\n",
      g_fail ? "FAIL" : "PASS", g_gestures, ran, env_long("SOAK_SEED", 1), first, base, warmup, peak,
      judged ? "" : " (too short to judge memory)", g_fail ? ": " : "", g_fail ? g_fail : "");
  printf("     hello logged:");
  for (const Seen& s : g_seen) printf(" %s x%ld,", s.line, s.n);
  printf("\n");
  if (g_fail) {
    const size_t from = g_tail.size() > 3000 ? g_tail.size() - 3000 : 0;
    printf("--- end of hello's standard error ---\n%s\n", g_tail.c_str() + from);
  }
  return g_fail ? 1 : 0;
}
