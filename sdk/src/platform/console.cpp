// The console switch: KDSETMODE on the active virtual terminal (/dev/tty0),
// the exit hook and the signal handlers that put text mode back, and the
// terminal's switches asked by signal (VT_PROCESS: SIGUSR1 away, SIGUSR2
// back) for an owner that must let the display go meanwhile.
// Calls the log. Opens /dev/tty0.
#include "platform/console.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kivo_ui.h"
#include "platform/platform.h"

namespace kivo::platform {
namespace {

// The token packs the descriptor and the mode to go back to.
int dev_enter() {
  const int fd = ::open(kConsolePath, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  int mode = KD_TEXT;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || ioctl(fd, KDGETMODE, &mode) != 0 ||
      ioctl(fd, KDSETMODE, KD_GRAPHICS) != 0) {
    const int e = S_ISCHR(st.st_mode) ? errno : ENOTTY;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd << 1 | (mode == KD_GRAPHICS ? 1 : 0);
}

// The terminal's switching before switch_by_signals changed it.
vt_mode g_vt_was{};
std::atomic<bool> g_vt_changed{false};

void dev_leave(int token) {
  if (token < 0) return;
  const int fd = token >> 1;
  if (g_vt_changed.exchange(false)) ioctl(fd, VT_SETMODE, &g_vt_was);
  ioctl(fd, KDSETMODE, (token & 1) ? KD_GRAPHICS : KD_TEXT);
  ::close(fd);
}

int dev_switch_by_signals(int token, int relsig, int acqsig) {
  if (token < 0) {
    errno = EBADF;
    return -1;
  }
  const int fd = token >> 1;
  vt_mode was{};
  if (ioctl(fd, VT_GETMODE, &was) != 0) return -1;
  vt_mode m{};
  m.mode = VT_PROCESS;
  m.relsig = static_cast<short>(relsig);
  m.acqsig = static_cast<short>(acqsig);
  if (ioctl(fd, VT_SETMODE, &m) != 0) return -1;
  g_vt_was = was;
  g_vt_changed.store(true);
  return 0;
}

void dev_answer_switch(int token, int answer) {
  if (token >= 0) ioctl(token >> 1, VT_RELDISP, answer == kSwitchBack ? VT_ACKACQ : answer);
}

constexpr console_ops kDevice{dev_enter, dev_leave, dev_switch_by_signals, dev_answer_switch};

// Read by the signal handlers: the token in use and how to give it back.
std::atomic<int> g_token{-1};
std::atomic<void (*)(int)> g_leave{nullptr};
bool g_hooks = false;
bool g_told = false;

// What the display's owner does around a switch of the terminal.
std::atomic<void (*)(void)> g_away{nullptr}, g_back{nullptr};
std::atomic<void (*)(int, int)> g_answer{nullptr};
constexpr int kAwaySignal = SIGUSR1, kBackSignal = SIGUSR2;
bool g_switch_hooks = false;  // on_switch is their handler

void leave_now() {
  g_away.store(nullptr);
  g_back.store(nullptr);
  const int t = g_token.exchange(-1);
  void (*leave)(int) = g_leave.load();
  if (t >= 0 && leave) leave(t);
}

// The kernel asks to switch away (the owner lets go first, then the answer
// lets the switch happen) or says the terminal is back.
void on_switch(int sig) {
  const int saved = errno;
  const int t = g_token.load();
  void (*answer)(int, int) = g_answer.load();
  if (sig == kAwaySignal) {
    if (void (*away)(void) = g_away.load()) away();
    if (t >= 0 && answer) answer(t, 1);
  } else {
    if (t >= 0 && answer) answer(t, kSwitchBack);
    if (void (*back)(void) = g_back.load()) back();
  }
  errno = saved;
}

void on_exit_hook() { leave_now(); }

// Text mode back, then the signal's own default action.
void on_fatal(int sig) {
  leave_now();
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_hooks() {
  if (g_hooks) return;
  g_hooks = true;
  atexit(on_exit_hook);
  for (int sig : {SIGTERM, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    struct sigaction was {};
    // An app's own handler stays; its exit runs the hook above.
    if (sigaction(sig, nullptr, &was) != 0 || was.sa_handler != SIG_DFL || (was.sa_flags & SA_SIGINFO))
      continue;
    struct sigaction sa {};
    sa.sa_handler = on_fatal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace

const console_ops& console_device_ops() { return kDevice; }

void console_claim() {
  const console_ops* ops = current().console;
  if (!ops || g_token.load() >= 0) return;
  errno = 0;
  const int t = ops->enter();
  if (t < 0) {
    if (!g_told)
      kivo_log(KIVO_LOG_INFO,
               "display: the console stays in text mode (%s: %s); kernel messages and the cursor "
               "may draw over the app",
               kConsolePath, errno ? strerror(errno) : "cannot switch");
    g_told = true;
    return;
  }
  g_leave.store(ops->leave);
  g_token.store(t);
  install_hooks();
}

void console_release() {
  leave_now();
  // The two signals are the app's again, as they were before.
  if (g_switch_hooks) {
    g_switch_hooks = false;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(kAwaySignal, &dfl, nullptr);
    sigaction(kBackSignal, &dfl, nullptr);
  }
}

bool console_watch_switches(void (*away)(void), void (*back)(void)) {
  const console_ops* ops = current().console;
  const int t = g_token.load();
  if (!ops || t < 0 || !ops->switch_by_signals || !ops->answer_switch) return false;
  for (int sig : {kAwaySignal, kBackSignal}) {
    struct sigaction was {};
    if (sigaction(sig, nullptr, &was) != 0 ||
        (was.sa_handler != SIG_DFL && was.sa_handler != on_switch) || (was.sa_flags & SA_SIGINFO)) {
      kivo_log(KIVO_LOG_INFO,
               "display: the app handles SIGUSR1 or SIGUSR2 itself; a switch of the terminal "
               "leaves the display as it is");
      return false;
    }
  }
  g_answer.store(ops->answer_switch);
  g_away.store(away);
  g_back.store(back);
  struct sigaction sa {};
  sa.sa_handler = on_switch;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, kAwaySignal);
  sigaddset(&sa.sa_mask, kBackSignal);
  sa.sa_flags = SA_RESTART;
  g_switch_hooks = true;
  sigaction(kAwaySignal, &sa, nullptr);
  sigaction(kBackSignal, &sa, nullptr);
  errno = 0;
  if (ops->switch_by_signals(t, kAwaySignal, kBackSignal) != 0) {
    kivo_log(KIVO_LOG_INFO, "display: %s switches alone (%s); the app keeps drawing while away",
             kConsolePath, errno ? strerror(errno) : "refused");
    g_away.store(nullptr);
    g_back.store(nullptr);
    return false;
  }
  return true;
}

}  // namespace kivo::platform
