// Config store: per-application key/value settings, one file
// "<dir>/<key>.cfg" per key holding the raw value. The directory is
// KIVO_DATA_DIR (read once) or "/tmp/kivocfg_<pid>", created on first use.
// Calls kivo_log to say once why a data directory is refused.
//
// A value is replaced atomically: it is written to a temporary file in the
// same directory and renamed over the key's file, so a failed write keeps
// the previous value and readers in any process see the old value or the
// new one, whole. One mutex serialises the store inside the process.
// Temporaries left by a process killed between creating and renaming one
// are removed when the directory is first set up.
//
// The fallback directory lives in world-writable /tmp under a name anyone
// can guess, so it is made 0700 and, each time the store uses it, accepted
// only as a real directory (not a link) of our own user that no one else
// may write; otherwise the store treats it as unwritable. KIVO_DATA_DIR
// gets the same check (a link to it is the caller's choice and followed):
// another user's directory, or one others may write, would serve planted
// values and take our writes. Key files are
// opened relative to the directory's descriptor, never through a link and
// never waiting (a FIFO), and only regular files count as values.
//
// Sections: State; The data directory; Keys and values; Public API.
#include "kivo_ui.h"
#include "platform/quiet_write.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>

namespace {

// ---- State ------------------------------------------------------------------

constexpr int kKeyMax = 64;
constexpr int kValueMax = 4096;
constexpr int kPathMax = PATH_MAX + kKeyMax + 8;

char g_cfg_dir[PATH_MAX];
bool g_cfg_ready = false;
bool g_cfg_env = false;
std::atomic<bool> g_cfg_refusal_said{false};
pthread_once_t g_cfg_once = PTHREAD_ONCE_INIT;
pthread_mutex_t g_cfg_mu = PTHREAD_MUTEX_INITIALIZER;
unsigned g_cfg_tmp_seq = 0;  // under g_cfg_mu

struct Lock {
  Lock() { pthread_mutex_lock(&g_cfg_mu); }
  ~Lock() { pthread_mutex_unlock(&g_cfg_mu); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

// ---- The data directory -----------------------------------------------------

// Creates every component of path with mode 0755 (the last with last_mode);
// 0 when all exist.
int cfg_mkdir_p(const char* path, mode_t last_mode) {
  if (!path || !path[0]) return -1;
  const size_t n = strlen(path);
  if (n >= sizeof g_cfg_dir) return -1;
  char p[sizeof g_cfg_dir];
  memcpy(p, path, n + 1);
  size_t len = n;
  if (len > 1 && p[len - 1] == '/') p[--len] = '\0';
  if (len == 1 && p[0] == '/') return 0;  // the root always exists
  for (size_t i = 1; i <= len; ++i) {
    if (p[i] != '/' && p[i] != '\0') continue;
    const char saved = p[i];
    p[i] = '\0';
    if (mkdir(p, i == len ? last_mode : 0755) != 0 && errno != EEXIST) return -1;
    p[i] = saved;
  }
  return 0;
}

bool key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// The process id in a name of our temporaries, ".<key>.<pid>.<seq>.tmp"
// (see kivo_config_set); 0 for any other name.
long tmp_owner(const char* name) {
  const size_t n = strlen(name);
  if (n < 9 || name[0] != '.' || strcmp(name + n - 4, ".tmp") != 0) return 0;
  size_t e = n - 4;  // one past the sequence number
  size_t b = e;
  while (b > 0 && name[b - 1] >= '0' && name[b - 1] <= '9') --b;
  if (b == e || b < 2 || name[b - 1] != '.') return 0;
  e = b - 1;  // one past the process id
  b = e;
  while (b > 0 && name[b - 1] >= '0' && name[b - 1] <= '9') --b;
  if (b == e || e - b > 9 || b < 2 || name[b - 1] != '.') return 0;
  const size_t key_len = b - 2;
  if (key_len < 1 || key_len > (size_t)kKeyMax) return 0;
  for (size_t i = 1; i <= key_len; ++i)
    if (!key_char(name[i])) return 0;
  return strtol(name + b, nullptr, 10);
}

// Removes the temporaries of processes that no longer exist. Runs before
// this process has written anything, so one carrying our own id was left
// by an earlier process that had it.
void cfg_sweep_temps(int dir_fd) {
  const int dfd = dup(dir_fd);
  if (dfd < 0) return;
  DIR* d = fdopendir(dfd);
  if (!d) {
    close(dfd);
    return;
  }
  const long self = (long)getpid();
  while (const dirent* e = readdir(d)) {
    const long pid = tmp_owner(e->d_name);
    if (pid <= 0) continue;
    if (pid != self && (kill((pid_t)pid, 0) == 0 || errno != ESRCH)) continue;
    struct stat st;
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      unlinkat(dfd, e->d_name, 0);
  }
  closedir(d);
}

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// The data directory, opened for the *at calls; -1 with errno when it is
// gone or not a directory of ours that only we may write (another user's
// directory, one planted at the fallback's name, a link there). The first
// refusal is logged.
int cfg_open_dir() {
  const int fd = open(g_cfg_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (g_cfg_env ? 0 : O_NOFOLLOW));
  if (fd < 0) return fd;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    close(fd);
    if (!g_cfg_refusal_said.exchange(true))
      kivo_log(KIVO_LOG_ERROR,
               "config: %s is not a directory of this user that only it may write; not using it",
               g_cfg_dir);
    errno = EACCES;
    return -1;
  }
  return fd;
}

void cfg_init() {
  const char* env = getenv("KIVO_DATA_DIR");
  if (env && env[0]) {
    g_cfg_env = true;
    if (strlen(env) >= sizeof g_cfg_dir) {  // never a prefix of it instead
      kivo_log(KIVO_LOG_ERROR, "config: KIVO_DATA_DIR is longer than %d bytes; no config store",
               (int)sizeof g_cfg_dir - 1);
      return;
    }
    snprintf(g_cfg_dir, sizeof g_cfg_dir, "%s", env);
  } else {
    snprintf(g_cfg_dir, sizeof g_cfg_dir, "/tmp/kivocfg_%d", (int)getpid());
  }
  size_t n = strlen(g_cfg_dir);
  while (n > 1 && g_cfg_dir[n - 1] == '/') g_cfg_dir[--n] = '\0';
  g_cfg_ready = cfg_mkdir_p(g_cfg_dir, g_cfg_env ? 0755 : 0700) == 0;
  if (g_cfg_ready) {
    const Fd dir(cfg_open_dir());
    if (dir.fd >= 0) cfg_sweep_temps(dir.fd);
  }
}

void ensure_init() { pthread_once(&g_cfg_once, cfg_init); }

// ---- Keys and values --------------------------------------------------------

// Keeps [A-Za-z0-9._-], maps every other byte to '_', keeps 64 characters.
// False when the key is null or empty.
bool cfg_sanitize_key(const char* key, char out[kKeyMax + 1]) {
  if (!key) return false;
  int n = 0;
  for (; n < kKeyMax && key[n]; ++n) {
    out[n] = key_char(key[n]) ? key[n] : '_';
  }
  out[n] = '\0';
  return n > 0;
}

// "<dir>/<key>.cfg" for messages, and "<key>.cfg" for the *at calls; false
// when there is no directory or it does not fit.
bool cfg_path(const char* key, char out[kPathMax], char name[kKeyMax + 8]) {
  if (!g_cfg_ready) return false;
  snprintf(name, kKeyMax + 8, "%s.cfg", key);
  const int n = snprintf(out, kPathMax, "%s/%s", g_cfg_dir, name);
  return n > 0 && n < kPathMax;
}

bool write_all(int fd, const char* p, size_t len) {
  while (len > 0) {
    const ssize_t w = kivo::platform::quiet_write(fd, p, len);
    if (w <= 0) return false;
    p += w;
    len -= (size_t)w;
  }
  return true;
}

}  // namespace

// ---- Public API -------------------------------------------------------------

extern "C" {

const char* kivo_config_dir(void) {
  ensure_init();
  return g_cfg_ready ? g_cfg_dir : nullptr;
}

int kivo_config_set(const char* key, const char* value) {
  ensure_init();
  char k[kKeyMax + 1];
  if (!cfg_sanitize_key(key, k)) return -1;
  if (!value) value = "";
  size_t len = strlen(value);
  if (len > (size_t)kValueMax) len = kValueMax;

  Lock lock;
  char path[kPathMax], name[kKeyMax + 8];
  if (!cfg_path(k, path, name)) return -6;
  const Fd dir(cfg_open_dir());
  // The temporary never ends in ".cfg", so it can never be taken for a key.
  // A name left by an earlier process of the same id is skipped, not reused.
  char tmp[kKeyMax + 64];
  int fd = -1;
  if (dir.fd >= 0)
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
      snprintf(tmp, sizeof tmp, ".%s.%d.%u.tmp", k, (int)getpid(), g_cfg_tmp_seq++);
      fd = openat(dir.fd, tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0 && errno != EEXIST) break;
    }
  if (fd < 0) {
    if (!g_cfg_env) {
      const int err = errno;
      const kivo::platform::sigpipe_guard quiet;  // standard error may be a closed pipe
      fprintf(stderr, "kivo_config: set '%s' open %s: %s\n", k, path, strerror(err));
    }
    return -5;
  }
  bool ok = write_all(fd, value, len);
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlinkat(dir.fd, tmp, 0);
    return -5;
  }
  if (renameat(dir.fd, tmp, dir.fd, name) != 0) {
    // The key's file cannot be replaced (a directory there, say): the
    // failure a direct open of it would have reported.
    const int err = errno;
    unlinkat(dir.fd, tmp, 0);
    if (!g_cfg_env) {
      const kivo::platform::sigpipe_guard quiet;
      fprintf(stderr, "kivo_config: set '%s' open %s: %s\n", k, path, strerror(err));
    }
    return -5;
  }
  return 0;
}

int kivo_config_get(const char* key, char* buf, int size) {
  if (!buf || size <= 0) return -1;
  buf[0] = '\0';
  ensure_init();
  char k[kKeyMax + 1];
  if (!cfg_sanitize_key(key, k)) return -1;

  Lock lock;
  char path[kPathMax], name[kKeyMax + 8];
  if (!cfg_path(k, path, name)) return -6;
  const Fd dir(cfg_open_dir());
  if (dir.fd < 0) return -2;
  // Non-blocking: a FIFO planted as a key file must not hold this lock, and
  // with it every config call of the process, for ever.
  const Fd fd(openat(dir.fd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.fd < 0) return -2;
  struct stat st;
  if (fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return -2;
  ssize_t n = read(fd.fd, buf, (size_t)(size - 1));
  if (n < 0) n = 0;
  buf[n] = '\0';
  return 0;
}

int kivo_config_int(const char* key, int def) {
  char buf[32];
  if (kivo_config_get(key, buf, sizeof buf) != 0) return def;
  return kivo_parse_int(buf, def);
}

int kivo_config_bool(const char* key, int def) {
  char buf[16];
  if (kivo_config_get(key, buf, sizeof buf) != 0) return def;
  static constexpr const char* kTrue[] = {"1", "true", "yes", "on"};
  static constexpr const char* kFalse[] = {"0", "false", "no", "off"};
  for (const char* t : kTrue)
    if (strcmp(buf, t) == 0) return 1;
  for (const char* f : kFalse)
    if (strcmp(buf, f) == 0) return 0;
  return def;
}

void kivo_config_remove(const char* key) {
  ensure_init();
  char k[kKeyMax + 1];
  if (!cfg_sanitize_key(key, k)) return;
  Lock lock;
  char path[kPathMax], name[kKeyMax + 8];
  if (!cfg_path(k, path, name)) return;
  const Fd dir(cfg_open_dir());
  if (dir.fd >= 0) unlinkat(dir.fd, name, 0);
}

}  // extern "C"
