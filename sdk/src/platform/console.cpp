// The console switch: KDSETMODE on the active virtual terminal (/dev/tty0),
// the exit hook and the signal handlers that put text mode back.
// Calls the log. Opens /dev/tty0.
#include "platform/console.h"

#include <fcntl.h>
#include <linux/kd.h>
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

void dev_leave(int token) {
  if (token < 0) return;
  const int fd = token >> 1;
  ioctl(fd, KDSETMODE, (token & 1) ? KD_GRAPHICS : KD_TEXT);
  ::close(fd);
}

constexpr console_ops kDevice{dev_enter, dev_leave};

// Read by the signal handlers: the token in use and how to give it back.
std::atomic<int> g_token{-1};
std::atomic<void (*)(int)> g_leave{nullptr};
bool g_hooks = false;
bool g_told = false;

void leave_now() {
  const int t = g_token.exchange(-1);
  void (*leave)(int) = g_leave.load();
  if (t >= 0 && leave) leave(t);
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

void console_release() { leave_now(); }

}  // namespace kivo::platform
