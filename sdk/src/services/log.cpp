// Logging: levelled, printf-style lines to a per-process log file or to
// standard error. Files rotate at 2 MiB; older files of the application are
// pruned, oldest first, once together they pass 50 MiB.
//
// Calls kivo_ui_time_ms (graphics module) for line stamps.
// Reads KIVO_LOG_APP, KIVO_LOG_DIR and KIVO_LOG_LEVEL once, at first use.
// Writes $KIVO_LOG_DIR/apps/<app>/logs/<YYYYmmdd_HHMMSS>_<pid>.log, then
// _1.log, _2.log ... after each rotation.
//
// One mutex serialises every call (formatting, rotation, pruning, write), so
// lines never interleave. Nothing called under it may log.
//
// Control characters in a message are written as escapes (\n, \r, \t,
// \xHH), so a logged string can never forge a line of its own. An
// application name with '/', ".." or a control character would reach
// outside the log root (or forge lines) and is refused: "app" is used.
//
// The tree below the root is walked one directory at a time, never through
// a link, and the logs directory must be ours and writable by no one else;
// files are opened relative to its descriptor, without following a link or
// waiting (a FIFO planted at the predictable name), and only a regular file
// of our own user is written. The writer holds an flock lock on its open
// file. Pruning looks only at regular files of ours named as this module
// names them, and leaves out (neither counts nor removes) every file some
// writer holds locked: the current file of this process and of any other
// instance still running, whatever became of the pid in its name.
// When the file cannot be used, lines go to standard error, after one line
// saying why. No write raises SIGPIPE.
//
// Sections: State; Names and escapes; Set-up and standard error; The log file;
// Pruning; Writing a line; Public API.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kivo_ui.h"
#include "platform/quiet_write.h"

namespace {

// ---- State ------------------------------------------------------------------

constexpr off_t kRotateAbove = 0x1FFFFF;      // rotate once a file reaches 2 MiB
constexpr long long kPruneLimit = 0x3200000;  // 50 MiB of older files per application
constexpr int kPruneMaxFiles = 128;
constexpr unsigned kPruneEvery = 2048;  // messages between periodic prunes

char g_app_id[64] = "app";
int g_level = KIVO_LOG_INFO;
int g_log_fd = -1;
int g_dir_fd = -1;  // the verified logs directory, while g_log_fd is open
const char* const g_lvl_str[4] = {"DEBUG", "INFO", "WARN", "ERROR"};
pthread_mutex_t g_log_mu = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t g_log_once = PTHREAD_ONCE_INIT;
char g_log_dir[PATH_MAX];
bool g_log_dir_too_long = false;
char g_log_base[48];  // "<stamp>_<pid>"
char g_log_name[64];  // the current file's name in the logs directory
int g_log_seq = 0;
int g_log_open_tried = 0;
bool g_fallback_said = false;
uint64_t g_write_count = 0;

// ---- Names and escapes ------------------------------------------------------

// Copies src into a fixed field, cut to its size minus one.
template <size_t N>
void copy_field(char (&dst)[N], const char* src) {
  snprintf(dst, N, "%s", src);
}

void log_rebuild_file() {
  if (g_log_seq == 0)
    snprintf(g_log_name, sizeof g_log_name, "%s.log", g_log_base);
  else
    snprintf(g_log_name, sizeof g_log_name, "%s_%d.log", g_log_base, g_log_seq);
}

// False for a name that is not one path component of printable text.
bool app_name_ok(const char* name) {
  if (strstr(name, "..")) return false;
  for (const unsigned char* p = (const unsigned char*)name; *p; ++p)
    if (*p == '/' || *p < 0x20 || *p == 0x7F) return false;
  return true;
}

// True for a name this module gives its files: "<stamp>_<pid>.log" or
// "<stamp>_<pid>_<n>.log" with a stamp "YYYYmmdd_HHMMSS".
bool our_log_name(const char* name) {
  constexpr size_t kStamp = 15;
  if (strlen(name) < kStamp + 6) return false;
  for (size_t i = 0; i < kStamp; ++i)
    if (i == 8 ? name[i] != '_' : (name[i] < '0' || name[i] > '9')) return false;
  const char* p = name + kStamp;
  if (*p++ != '_') return false;
  const char* digits = p;
  while (*p >= '0' && *p <= '9' && p - digits < 10) ++p;
  if (p == digits) return false;
  if (*p == '_') {
    const char* seq = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == seq) return false;
  }
  return strcmp(p, ".log") == 0;
}

// Copies msg into out with every control character as an escape, cut at
// size - 1 bytes but never inside an escape.
void escape_controls(const char* msg, char* out, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t o = 0;
  for (const unsigned char* p = (const unsigned char*)msg; *p; ++p) {
    char esc[5];
    size_t n = 0;
    if (*p >= 0x20 && *p != 0x7F) {
      esc[n++] = (char)*p;
    } else {
      esc[n++] = '\\';
      if (*p == '\n')
        esc[n++] = 'n';
      else if (*p == '\r')
        esc[n++] = 'r';
      else if (*p == '\t')
        esc[n++] = 't';
      else {
        esc[n++] = 'x';
        esc[n++] = kHex[*p >> 4];
        esc[n++] = kHex[*p & 15];
      }
    }
    if (o + n > size - 1) break;
    memcpy(out + o, esc, n);
    o += n;
  }
  out[o] = '\0';
}

// ---- Set-up and standard error ----------------------------------------------

void log_init() {
  const char* app = getenv("KIVO_LOG_APP");
  if (app && *app && app_name_ok(app)) copy_field(g_app_id, app);
  const char* dir = getenv("KIVO_LOG_DIR");
  if (dir && *dir) {
    if (strlen(dir) < sizeof g_log_dir)
      copy_field(g_log_dir, dir);
    else
      g_log_dir_too_long = true;
  }
  if (g_log_dir[0]) {
    tzset();  // localtime_r alone may keep a time zone read before TZ changed
    time_t now = time(nullptr);
    struct tm tm;
    char stamp[32] = "";
    if (localtime_r(&now, &tm)) strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
    snprintf(g_log_base, sizeof g_log_base, "%s_%d", stamp, (int)getpid());
    log_rebuild_file();
  }
  const char* level = getenv("KIVO_LOG_LEVEL");
  if (level && *level) {
    if (!strcmp(level, "DEBUG"))
      g_level = KIVO_LOG_DEBUG;
    else if (!strcmp(level, "WARN"))
      g_level = KIVO_LOG_WARN;
    else if (!strcmp(level, "ERROR"))
      g_level = KIVO_LOG_ERROR;
    else
      g_level = KIVO_LOG_INFO;
  }
}

// Writes one line to standard error, dropped when it cannot be written.
void stderr_line(const char* line, int n) {
  if (n > 0) kivo::platform::quiet_write(STDERR_FILENO, line, (size_t)n);
}

// Says once, on standard error, why lines go there instead of the file.
void say_fallback(const char* what, const char* why) {
  if (g_fallback_said) return;
  g_fallback_said = true;
  char line[PATH_MAX + 256];
  int n;
  if (g_log_dir_too_long)
    n = snprintf(line, sizeof line,
                 "[%s] WARN log: KIVO_LOG_DIR is longer than %d bytes; logging to standard error\n",
                 g_app_id, (int)sizeof g_log_dir - 1);
  else
    n = snprintf(line, sizeof line,
                 "[%s] WARN log: %s/apps/%s/logs%s%s: %s; logging to standard error\n", g_app_id,
                 g_log_dir, g_app_id, what[0] ? "/" : "", what, why);
  stderr_line(line, std::min(n, (int)sizeof line - 1));
}

// ---- The log file -----------------------------------------------------------

// Creates path and its parents (mode 0755) as given, links included: the
// root is the caller's choice.
int log_mkdir_p(const char* path) {
  char buf[PATH_MAX];
  size_t len = strlen(path);
  if (len == 0 || len >= sizeof buf) return -1;
  memcpy(buf, path, len + 1);
  if (len > 1 && buf[len - 1] == '/') buf[--len] = 0;
  for (size_t i = 1; i <= len; ++i) {
    if (buf[i] != '/' && buf[i] != 0) continue;
    const char saved = buf[i];
    buf[i] = 0;
    if (mkdir(buf, 0755) != 0 && errno != EEXIST) return -1;
    buf[i] = saved;
  }
  return 0;
}

// The logs directory, made where missing and opened component by component
// below the root without following a link; -1 with errno unless it is a
// directory of our own user that no one else may write.
int open_logs_dir() {
  if (log_mkdir_p(g_log_dir) != 0) return -1;
  int fd = open(g_log_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const char* const parts[] = {"apps", g_app_id, "logs"};
  for (const char* part : parts) {
    if (fd < 0) return -1;
    if (mkdirat(fd, part, 0755) != 0 && errno != EEXIST) {
      const int err = errno;
      close(fd);
      errno = err;
      return -1;
    }
    const int next = openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    close(fd);
    errno = err;
    fd = next;
  }
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// True when fd is a regular file of our own user that is still linked.
bool our_regular_file(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink > 0;
}

void log_close() {
  if (g_log_fd >= 0) close(g_log_fd);  // also releases the lock
  if (g_dir_fd >= 0) close(g_dir_fd);
  g_log_fd = g_dir_fd = -1;
}

void log_open() {
  if (!g_log_dir[0] || !g_log_name[0]) {
    if (g_log_dir_too_long) say_fallback("", nullptr);
    return;
  }
  g_dir_fd = open_logs_dir();
  if (g_dir_fd < 0) {
    say_fallback("", strerror(errno));
    return;
  }
  // A pruner of another instance may take a new file between its creation
  // and the lock; it is then unlinked, and made again once.
  for (int attempt = 0; attempt < 2 && g_log_fd < 0; ++attempt) {
    const int fd = openat(g_dir_fd, g_log_name,
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
      // ENXIO: a FIFO with no reader; ELOOP: a link.
      say_fallback(g_log_name, strerror(errno));
      break;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
      close(fd);
      say_fallback(g_log_name, "not a regular file of this user");
      break;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {  // a pruner holds it for a moment
      const int err = errno;
      close(fd);
      if (attempt == 0 && err == EWOULDBLOCK) continue;
      say_fallback(g_log_name, strerror(err));
      break;
    }
    if (!our_regular_file(fd)) {  // pruned before the lock held
      close(fd);
      continue;
    }
    g_log_fd = fd;
  }
  if (g_log_fd < 0) log_close();
}

// ---- Pruning ----------------------------------------------------------------

struct OldFile {
  char name[64];
  time_t mtime;
  off_t size;
  ino_t ino;
};

// True when some open file description holds a lock on the file (ours
// included: flock locks belong to the description, not the process).
bool locked(int fd) {
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  flock(fd, LOCK_UN);
  return false;
}

// Judges one directory entry for pruning and records it; false once the
// record table is full and another candidate turns up (the scan stops).
bool prune_visit(int dfd, const char* name, OldFile (&files)[kPruneMaxFiles], int& n, long long& total) {
  if (!our_log_name(name) || strlen(name) >= sizeof files[0].name) return true;
  if (n == kPruneMaxFiles) return false;
  const int fd = openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat st;
  const bool take = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && !locked(fd);
  close(fd);
  if (!take) return true;
  OldFile& f = files[n++];
  copy_field(f.name, name);
  f.mtime = st.st_mtime;
  f.size = st.st_size;
  f.ino = st.st_ino;
  total += st.st_size;
  return true;
}

// Removes one recorded file unless it changed or a writer locked it since
// the scan; true when it is gone.
bool prune_remove(int dfd, const OldFile& f) {
  const int fd = openat(dfd, f.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool gone = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == f.ino &&
              flock(fd, LOCK_EX | LOCK_NB) == 0 && unlinkat(dfd, f.name, 0) == 0;
  close(fd);
  return gone;
}

void log_cleanup_old() {
  if (g_dir_fd < 0) return;
  // Read with getdents64 into a stack buffer: opendir would take its buffer
  // from the heap, and nothing on the logging path allocates. A descriptor
  // of its own starts the listing at the beginning each time.
  const int dfd = openat(g_dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  OldFile files[kPruneMaxFiles];
  int n = 0;
  long long total = 0;
  alignas(dirent64) char buf[4096];
  bool more = true;
  while (more) {
    const ssize_t got = getdents64(dfd, buf, sizeof buf);
    if (got <= 0) break;
    for (ssize_t off = 0; more && off < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + off);
      off += e->d_reclen;
      more = prune_visit(g_dir_fd, e->d_name, files, n, total);
    }
  }
  close(dfd);
  if (total <= kPruneLimit) return;
  std::sort(files, files + n, [](const OldFile& a, const OldFile& b) { return a.mtime < b.mtime; });
  for (int i = 0; i < n && total > kPruneLimit; ++i)
    if (prune_remove(g_dir_fd, files[i])) total -= files[i].size;
}

// ---- Writing a line ---------------------------------------------------------

void record(int level, const char* fmt, va_list ap) {
  if ((unsigned)level < (unsigned)g_level) return;
  char raw[1024], msg[1024];
  vsnprintf(raw, sizeof raw, fmt, ap);
  escape_controls(raw, msg, sizeof msg);
  if (!g_log_open_tried) {
    g_log_open_tried = 1;
    log_open();
  }
  if (g_log_fd >= 0 && g_write_count == 0) log_cleanup_old();
  const char* name = (unsigned)level > 3 ? g_lvl_str[3] : g_lvl_str[level];
  if (g_log_fd < 0) {
    char line[1120];
    int n = snprintf(line, sizeof line, "[%s] %s %s\n", g_app_id, name, msg);
    stderr_line(line, std::min(n, (int)sizeof line - 1));
    return;
  }
  struct stat st;
  if (fstat(g_log_fd, &st) == 0 && st.st_size > kRotateAbove) {
    log_close();
    ++g_log_seq;
    log_rebuild_file();
    log_open();
    if (g_log_fd >= 0) log_cleanup_old();
  }
  if (g_log_fd >= 0) {
    char line[1120];
    int n = snprintf(line, sizeof line, "%llu [%s] %s %s\n", (unsigned long long)kivo_ui_time_ms(),
                     g_app_id, name, msg);
    // A short or failed write (a full disk) loses this line only.
    if (n > 0) kivo::platform::quiet_write(g_log_fd, line, std::min((size_t)n, sizeof line - 1));
  }
  if ((++g_write_count & (kPruneEvery - 1)) == 0) log_cleanup_old();
}

struct Lock {
  Lock() {
    pthread_once(&g_log_once, log_init);
    pthread_mutex_lock(&g_log_mu);
  }
  ~Lock() { pthread_mutex_unlock(&g_log_mu); }
};

}  // namespace

// ---- Public API -------------------------------------------------------------

extern "C" {

void kivo_log(int level, const char* fmt, ...) {
  Lock lock;
  if (!fmt) return;
  va_list ap;
  va_start(ap, fmt);
  record(level, fmt, ap);
  va_end(ap);
}

void kivo_log_set_level(int level) {
  Lock lock;
  g_level = level;
}

int kivo_log_get_level(void) {
  Lock lock;
  return g_level;
}

}  // extern "C"
