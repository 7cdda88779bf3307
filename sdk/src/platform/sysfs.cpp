// System status seam: small sysfs reads, the bounded adapter query and the
// one-byte marker files in /tmp. Every descriptor is close-on-exec.
#include "platform/sysfs.h"
#include "platform/io.h"
#include "platform/quiet_write.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace kivo::platform {
namespace {

long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

enum class Child { running, ended, gone };

// Whether pid has ended, without reaping it: until it is reaped its id (and
// so its process group's id) cannot be handed to another process. Gone when
// SIGCHLD is ignored and the kernel reaped it at once.
Child child_state(pid_t pid) {
  siginfo_t si;
  si.si_pid = 0;
  int r;
  do {
    r = ::waitid(P_PID, (id_t)pid, &si, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Child::gone;
  return si.si_pid == pid ? Child::ended : Child::running;
}

}  // namespace

void sysfs_read(const char* path, char* buf, size_t size) {
  if (!buf || size == 0) return;
  buf[0] = '\0';
  if (!path || size < 2) return;
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = read_retrying(fd, buf, size - 1);
  ::close(fd);
  if (n <= 0) return;
  size_t len = (size_t)n;
  buf[len] = '\0';
  while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = '\0';
}

bool path_exists(const char* path) {
  struct stat st;
  return path && ::stat(path, &st) == 0;
}

long command_capture(const char* const argv[], char* out, size_t size, int deadline_ms) {
  if (!argv || !argv[0] || argv[0][0] != '/' || !out || size == 0) return -1;
  out[0] = '\0';
  const long long deadline = now_ms() + (deadline_ms > 0 ? deadline_ms : 0);
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return -1;
  Fd rd{p[0]}, wr{p[1]};
  if (::fcntl(rd.fd, F_SETFL, O_NONBLOCK) != 0) return -1;

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&fa) != 0) return -1;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    return -1;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Its own group, so that a deadline kills whatever it started too; the
  // signal state is reset, whatever the application blocked or ignored.
  bool ok = posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0) == 0 &&
            posix_spawn_file_actions_adddup2(&fa, wr.fd, 1) == 0 &&
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0) == 0 &&
            posix_spawnattr_setpgroup(&attr, 0) == 0 && posix_spawnattr_setsigmask(&attr, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
            posix_spawnattr_setflags(
                &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  pid_t pid = -1;
  if (ok && posix_spawn(&pid, argv[0], &fa, &attr, const_cast<char* const*>(argv), environ) != 0)
    ok = false;
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (!ok) return -1;
  ::close(wr.fd);
  wr.fd = -1;

  size_t len = 0;
  bool eof = false;
  // Reads what is there; false once more arrived than the answer can need.
  auto drain = [&]() {
    while (len < size - 1) {
      const ssize_t n = ::read(rd.fd, out + len, size - 1 - len);
      if (n > 0) {
        len += (size_t)n;
        continue;
      }
      if (n == 0) eof = true;
      if (n < 0 && errno == EINTR) continue;
      return true;
    }
    return false;
  };
  // The child's exit ends the run, not the end of the pipe: a descendant
  // left behind may hold it open.
  bool done = false;
  Child st = Child::running;
  while (drain()) {
    st = child_state(pid);
    if (st != Child::running) {
      done = drain();  // what it wrote just before it ended
      break;
    }
    const long long left = deadline - now_ms();
    if (left <= 0) break;
    if (eof) {
      struct timespec ts = {0, 2 * 1000 * 1000};
      nanosleep(&ts, nullptr);
      continue;
    }
    pollfd pfd = {rd.fd, POLLIN, 0};
    ::poll(&pfd, 1, left < 10 ? (int)left : 10);
  }
  // Killing the group also ends what the command left behind; the leader is
  // not reaped yet, so the group's id still names only it.
  if (st != Child::gone) {
    ::kill(-pid, SIGKILL);
    for (int i = 0; i < 100; ++i) {
      int status;
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) break;
      struct timespec ts = {0, 1000 * 1000};
      nanosleep(&ts, nullptr);
    }
  }
  out[len] = '\0';
  return done ? (long)len : -1;
}

bool write_marker_byte(const char* path, char byte) {
  if (!path) return false;
  // No O_TRUNC here: the file is judged first, then truncated.
  Fd f{::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644)};
  if (f.fd < 0) return false;
  struct stat st;
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid())
    return false;
  if (::ftruncate(f.fd, 0) != 0) return false;
  return quiet_write(f.fd, &byte, 1) == 1;
}

}  // namespace kivo::platform
