// Pinyin candidates for the on-screen keyboard: the one file that speaks to
// the pinyin engine (Debian's libgooglepinyin0), behind the small interface
// in modal/internal.h, so that another engine could replace it.
// The system dictionary is KIVO_PINYIN_DICT or the engine package's own
// dict_pinyin.dat; the optional user dictionary, which learns chosen
// phrases, is "pinyin_user.dat" in KIVO_DATA_DIR when that is set.
//
// The engine trusts its dictionary: a damaged one makes it abort on a failed
// allocation or fault while opening. So each dictionary file is first opened
// and searched in a short-lived child process; only a dictionary the child
// got through is opened in this process.
// Calls the log only. UI thread only.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "kivo_ui.h"
#include "modal/internal.h"

#if KIVO_HAVE_PINYIN
#include <pinyinime.h>
#endif

namespace kivo::modal {
namespace {

constexpr off_t kDictMin = 1024;
constexpr off_t kDictMax = 64 << 20;
constexpr int kCheckDeadlineMs = 3000;

enum class engine_state { untried, ready, unavailable };

engine_state g_state = engine_state::untried;
int g_dict_fd = -1;
int g_user_fd = -1;
char g_reason[160] = "";

// Descriptor of a file opened without following links or blocking: a
// regular file of a sane size, else -1 with the reason in g_reason.
int open_dict(const char* path) {
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    snprintf(g_reason, sizeof g_reason, "%s: %s", path, strerror(errno));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kDictMin || st.st_size > kDictMax) {
    snprintf(g_reason, sizeof g_reason, "%s: not a dictionary file", path);
    close(fd);
    return -1;
  }
  return fd;
}

#if KIVO_HAVE_PINYIN

#ifndef KIVO_PINYIN_DICT_DEFAULT
#define KIVO_PINYIN_DICT_DEFAULT "/usr/lib/googlepinyin/data/dict_pinyin.dat"
#endif

off_t file_size(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_size : 0;
}

// Opens the dictionary in a child and searches a few syllables there; true
// when the child came back cleanly within the deadline.
bool dict_survives(int fd) {
  pid_t pid = fork();
  if (pid < 0) {
    snprintf(g_reason, sizeof g_reason, "cannot check the dictionary: %s", strerror(errno));
    return false;
  }
  if (pid == 0) {
    // No user dictionary here: the check must not write anything.
    if (!ime_pinyin::im_open_decoder_fd(fd, 0, static_cast<long>(file_size(fd)), "")) _exit(2);
    static const char* const probe[] = {"a", "nihao", "zhongguo", "shi", "xian", "lve"};
    for (const char* s : probe) {
      ime_pinyin::im_reset_search();
      ime_pinyin::im_search(s, strlen(s));
      ime_pinyin::char16 buf[32];
      ime_pinyin::im_get_candidate(0, buf, 32);
    }
    _exit(0);
  }
  int status = 0;
  for (int waited = 0;; waited += 5) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) {
      snprintf(g_reason, sizeof g_reason, "cannot check the dictionary: %s", strerror(errno));
      return false;
    }
    if (waited >= kCheckDeadlineMs) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      snprintf(g_reason, sizeof g_reason, "the dictionary check took over %d ms", kCheckDeadlineMs);
      return false;
    }
    struct timespec ts {
      0, 5 * 1000 * 1000
    };
    nanosleep(&ts, nullptr);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (WIFSIGNALED(status))
    snprintf(g_reason, sizeof g_reason, "the dictionary is damaged (the engine died of signal %d)",
             WTERMSIG(status));
  else
    snprintf(g_reason, sizeof g_reason, "the engine cannot read the dictionary");
  return false;
}

// The user dictionary's name as the engine may open it: our own descriptor
// of a regular file in the data directory, or "" (no learning).
void user_dict_path(char* out, size_t cap) {
  out[0] = '\0';
  const char* dir = getenv("KIVO_DATA_DIR");
  if (!dir || !*dir) return;
  char path[512];
  if (snprintf(path, sizeof path, "%s/pinyin_user.dat", dir) >= static_cast<int>(sizeof path)) return;
  int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    kivo_log(KIVO_LOG_WARN, "pinyin: user dictionary %s not used: not a regular file of ours", path);
    return;
  }
  g_user_fd = fd;
  snprintf(out, cap, "/proc/self/fd/%d", fd);
}

bool open_engine() {
  const char* env = getenv("KIVO_PINYIN_DICT");
  const char* path = env && *env ? env : KIVO_PINYIN_DICT_DEFAULT;
  int fd = open_dict(path);
  if (fd < 0) return false;
  if (!dict_survives(fd)) {
    close(fd);
    return false;
  }
  char user[64];
  user_dict_path(user, sizeof user);
  if (!ime_pinyin::im_open_decoder_fd(fd, 0, static_cast<long>(file_size(fd)), user)) {
    snprintf(g_reason, sizeof g_reason, "%s: the engine refused the dictionary", path);
    close(fd);
    return false;
  }
  ime_pinyin::im_set_max_lens(kPinyinMaxLetters, kPinyinMaxLetters);
  g_dict_fd = fd;
  kivo_log(KIVO_LOG_INFO, "pinyin: dictionary %s%s", path, g_user_fd >= 0 ? ", learning" : "");
  return true;
}

// UTF-16 to UTF-8 (the engine's candidates are in the basic plane, but
// surrogate pairs are joined all the same); returns the characters written,
// or -1 when the buffer is too small.
int utf16_to_utf8(const ime_pinyin::char16* s, char* out, size_t cap) {
  size_t n = 0;
  int chars = 0;
  for (size_t i = 0; s[i]; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    char b[4];
    size_t len;
    if (c < 0x80) {
      b[0] = static_cast<char>(c);
      len = 1;
    } else if (c < 0x800) {
      b[0] = static_cast<char>(0xC0 | (c >> 6));
      b[1] = static_cast<char>(0x80 | (c & 0x3F));
      len = 2;
    } else if (c < 0x10000) {
      b[0] = static_cast<char>(0xE0 | (c >> 12));
      b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      b[2] = static_cast<char>(0x80 | (c & 0x3F));
      len = 3;
    } else {
      b[0] = static_cast<char>(0xF0 | (c >> 18));
      b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      b[3] = static_cast<char>(0x80 | (c & 0x3F));
      len = 4;
    }
    if (n + len + 1 > cap) return -1;
    memcpy(out + n, b, len);
    n += len;
    ++chars;
  }
  out[n] = '\0';
  return chars;
}

#endif  // KIVO_HAVE_PINYIN

}  // namespace

bool pinyin_available() {
  if (g_state == engine_state::untried) {
#if KIVO_HAVE_PINYIN
    g_state = open_engine() ? engine_state::ready : engine_state::unavailable;
#else
    snprintf(g_reason, sizeof g_reason, "the SDK was built without a pinyin engine");
    g_state = engine_state::unavailable;
#endif
    if (g_state == engine_state::unavailable)
      kivo_log(KIVO_LOG_INFO, "pinyin: input off (%s); the keyboard has no 中/EN key", g_reason);
  }
  return g_state == engine_state::ready;
}

int pinyin_search(std::string_view letters) {
  if (!pinyin_available()) return 0;
#if KIVO_HAVE_PINYIN
  if (letters.size() > static_cast<size_t>(kPinyinMaxLetters))
    letters = letters.substr(0, kPinyinMaxLetters);
  ime_pinyin::im_reset_search();
  if (letters.empty()) return 0;
  return static_cast<int>(ime_pinyin::im_search(letters.data(), letters.size()));
#else
  (void)letters;
  return 0;
#endif
}

int pinyin_candidate(int i, char* out, size_t cap) {
  if (cap) out[0] = '\0';
  if (g_state != engine_state::ready || i < 0 || cap == 0) return -1;
#if KIVO_HAVE_PINYIN
  ime_pinyin::char16 buf[kPinyinMaxLetters + 1];
  if (!ime_pinyin::im_get_candidate(static_cast<size_t>(i), buf, kPinyinMaxLetters + 1)) return -1;
  buf[kPinyinMaxLetters] = 0;
  return utf16_to_utf8(buf, out, cap);
#else
  (void)i;
  return -1;
#endif
}

int pinyin_consumed(int chars) {
  if (g_state != engine_state::ready || chars <= 0) return 0;
#if KIVO_HAVE_PINYIN
  const ime_pinyin::uint16* start = nullptr;
  size_t n = ime_pinyin::im_get_spl_start_pos(start);
  if (!start || n == 0) return 0;
  size_t k = static_cast<size_t>(chars) < n ? static_cast<size_t>(chars) : n;
  return static_cast<int>(start[k]);
#else
  return 0;
#endif
}

void pinyin_learn(int i) {
  if (g_state != engine_state::ready || i < 0) return;
#if KIVO_HAVE_PINYIN
  // A whole-phrase choice is what the engine's user dictionary records.
  ime_pinyin::im_choose(static_cast<size_t>(i));
  if (g_user_fd >= 0) ime_pinyin::im_flush_cache();
#endif
}

void pinyin_learn_phrase(std::string_view letters, std::span<const std::string_view> parts) {
  if (g_state != engine_state::ready || g_user_fd < 0 || parts.size() < 2) return;
#if KIVO_HAVE_PINYIN
  // The engine learns a phrase when one search ends in a chain of choices:
  // replay the user's, finding each part among the candidates of the rest.
  if (letters.size() > static_cast<size_t>(kPinyinMaxLetters)) return;
  ime_pinyin::im_reset_search();
  size_t n = ime_pinyin::im_search(letters.data(), letters.size());
  for (std::string_view part : parts) {
    // With a choice made, candidate 0 is the whole sentence, which the
    // engine does not learn from; the parts of the rest follow it.
    const bool fixed = ime_pinyin::im_get_fixed_len() > 0;
    int found = -1;
    for (size_t c = fixed ? 1 : 0; c < n && c < 512 && found < 0; ++c) {
      char text[4 * kPinyinMaxLetters + 1];
      if (pinyin_candidate(static_cast<int>(c), text, sizeof text) > 0 && part == text)
        found = static_cast<int>(c);
    }
    if (found < 0) break;
    n = ime_pinyin::im_choose(static_cast<size_t>(found));
  }
  ime_pinyin::im_flush_cache();
  ime_pinyin::im_reset_search();
#else
  (void)letters;
  (void)parts;
#endif
}

void pinyin_reset() {
#if KIVO_HAVE_PINYIN
  if (g_state == engine_state::ready) {
    ime_pinyin::im_close_decoder();
    close(g_dict_fd);
  }
#endif
  if (g_user_fd >= 0) close(g_user_fd);
  g_dict_fd = g_user_fd = -1;
  g_state = engine_state::untried;
  g_reason[0] = '\0';
}

}  // namespace kivo::modal
