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
// Pruning never removes a file of another instance that is still running:
// the writer's pid is in every file name, and a file whose pid answers
// kill(pid, 0) is left out of the count, like the current file.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kivo_ui.h"

namespace {

constexpr off_t kRotateAbove = 0x1FFFFF;          // rotate once a file reaches 2 MiB
constexpr long long kPruneLimit = 0x3200000;     // 50 MiB of older files per application
constexpr int kPruneMaxFiles = 128;
constexpr unsigned kPruneEvery = 2048;           // messages between periodic prunes

char g_app_id[64] = "app";
int g_level = KIVO_LOG_INFO;
int g_log_fd = -1;
const char* const g_lvl_str[4] = {"DEBUG", "INFO", "WARN", "ERROR"};
pthread_mutex_t g_log_mu = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t g_log_once = PTHREAD_ONCE_INIT;
char g_log_dir[256];
char g_log_base[384];
char g_log_file[512];
int g_log_seq = 0;
int g_log_open_tried = 0;
uint64_t g_write_count = 0;

// Copies src into a fixed field, cut to its size minus one.
template <size_t N>
void copy_field(char (&dst)[N], const char* src) {
  snprintf(dst, N, "%s", src);
}

void log_rebuild_file() {
  if (g_log_seq == 0)
    snprintf(g_log_file, sizeof g_log_file, "%s.log", g_log_base);
  else
    snprintf(g_log_file, sizeof g_log_file, "%s_%d.log", g_log_base, g_log_seq);
}

// False for a name that is not one path component of printable text.
bool app_name_ok(const char* name) {
  if (strstr(name, "..")) return false;
  for (const unsigned char* p = (const unsigned char*)name; *p; ++p)
    if (*p == '/' || *p < 0x20 || *p == 0x7F) return false;
  return true;
}

// The pid in a log file name of this module, "<stamp>_<pid>.log" or
// "<stamp>_<pid>_<n>.log" with a stamp "YYYYmmdd_HHMMSS"; 0 for any other.
long log_file_pid(const char* name, size_t len) {
  constexpr size_t kStamp = 15;
  if (len < kStamp + 6) return 0;
  for (size_t i = 0; i < kStamp; ++i)
    if (i == 8 ? name[i] != '_' : (name[i] < '0' || name[i] > '9')) return 0;
  const char* p = name + kStamp;
  if (*p++ != '_') return 0;
  long pid = 0;
  const char* digits = p;
  while (*p >= '0' && *p <= '9' && p - digits < 10) pid = pid * 10 + (*p++ - '0');
  if (p == digits) return 0;
  if (*p == '_') {
    const char* seq = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == seq) return 0;
  }
  return strcmp(p, ".log") == 0 ? pid : 0;
}

// True when name is the file of another instance that is still running (a
// pid that exists, or that we may not signal, counts as running).
bool live_instance_file(const char* name, size_t len) {
  const long pid = log_file_pid(name, len);
  if (pid <= 0 || pid == (long)getpid()) return false;
  return kill((pid_t)pid, 0) == 0 || errno == EPERM;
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
      if (*p == '\n') esc[n++] = 'n';
      else if (*p == '\r') esc[n++] = 'r';
      else if (*p == '\t') esc[n++] = 't';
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

void log_init() {
  const char* app = getenv("KIVO_LOG_APP");
  if (app && *app && app_name_ok(app)) copy_field(g_app_id, app);
  const char* dir = getenv("KIVO_LOG_DIR");
  if (dir && *dir) copy_field(g_log_dir, dir);
  if (g_log_dir[0]) {
    tzset();  // localtime_r alone may keep a time zone read before TZ changed
    time_t now = time(nullptr);
    struct tm tm;
    char stamp[32] = "";
    if (localtime_r(&now, &tm)) strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
    snprintf(g_log_base, sizeof g_log_base, "%s/apps/%s/logs/%s_%d", g_log_dir, g_app_id, stamp,
             (int)getpid());
    log_rebuild_file();
  }
  const char* level = getenv("KIVO_LOG_LEVEL");
  if (level && *level) {
    if (!strcmp(level, "DEBUG")) g_level = KIVO_LOG_DEBUG;
    else if (!strcmp(level, "WARN")) g_level = KIVO_LOG_WARN;
    else if (!strcmp(level, "ERROR")) g_level = KIVO_LOG_ERROR;
    else g_level = KIVO_LOG_INFO;
  }
}

// The logs directory of this application; false when it does not fit.
bool log_dir_path(char (&out)[512]) {
  int n = snprintf(out, sizeof out, "%s/apps/%s/logs", g_log_dir, g_app_id);
  return n > 0 && (size_t)n < sizeof out;
}

int log_mkdir_p(const char* path) {
  if (!path || !*path) return -1;
  size_t len = strlen(path);
  if (len >= 256) return -1;
  char buf[256];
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

void log_open() {
  if (!g_log_dir[0] || !g_log_file[0]) return;
  char dir[512];
  if (!log_dir_path(dir) || log_mkdir_p(dir) != 0) return;
  g_log_fd = open(g_log_file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

struct OldFile {
  char path[384];
  time_t mtime;
  off_t size;
};

// Judges one directory entry for pruning and records it; false once the
// record table is full and another candidate turns up (the scan stops).
bool prune_visit(const char* dir, const char* name, OldFile (&files)[kPruneMaxFiles], int& n,
                 long long& total) {
  const size_t len = strlen(name);
  if (name[0] == '.' || len <= 4 || strcmp(name + len - 4, ".log") != 0) return true;
  if (n == kPruneMaxFiles) return false;
  OldFile& f = files[n];
  int plen = snprintf(f.path, sizeof f.path, "%s/%s", dir, name);
  if (plen < 0 || (size_t)plen >= sizeof f.path) return true;
  if (!strcmp(f.path, g_log_file) || live_instance_file(name, len)) return true;
  struct stat st;
  if (stat(f.path, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  f.mtime = st.st_mtime;
  f.size = st.st_size;
  total += st.st_size;
  ++n;
  return true;
}

void log_cleanup_old() {
  if (!g_log_dir[0] || !g_log_file[0]) return;
  char dir[512];
  if (!log_dir_path(dir)) return;
  // Read with getdents64 into a stack buffer: opendir would take its buffer
  // from the heap, and nothing on the logging path allocates.
  const int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
      more = prune_visit(dir, e->d_name, files, n, total);
    }
  }
  close(dfd);
  if (total <= kPruneLimit) return;
  std::sort(files, files + n, [](const OldFile& a, const OldFile& b) { return a.mtime < b.mtime; });
  for (int i = 0; i < n && total > kPruneLimit; ++i)
    if (unlink(files[i].path) == 0) total -= files[i].size;
}

void write_all_once(int fd, const char* buf, size_t len) {
  ssize_t ignored = write(fd, buf, len);  // a short or failed write is dropped
  (void)ignored;
}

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
    if (n > 0) write_all_once(STDERR_FILENO, line, std::min((size_t)n, sizeof line - 1));
    return;
  }
  struct stat st;
  if (fstat(g_log_fd, &st) == 0 && st.st_size > kRotateAbove) {
    close(g_log_fd);
    g_log_fd = -1;
    ++g_log_seq;
    log_rebuild_file();
    log_open();
    if (g_log_fd >= 0) log_cleanup_old();
  }
  if (g_log_fd >= 0) {
    char line[1120];
    int n = snprintf(line, sizeof line, "%llu [%s] %s %s\n", (unsigned long long)kivo_ui_time_ms(),
                     g_app_id, name, msg);
    if (n > 0) write_all_once(g_log_fd, line, std::min((size_t)n, sizeof line - 1));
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

} // namespace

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

} // extern "C"
