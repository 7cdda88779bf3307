// kivo-sim's input files: the gesture steps of a script (or of a record the
// simulator wrote, which is a script too), and the small text files it is
// handed. Only regular files are read, at most a bounded size, and every
// read is checked: a directory, a FIFO or a device is refused at once.
#include "sim_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace sim {

namespace {

// Converts between script text and steps, on top of checked file reading and writing. load_script
// fetches the text with read_text_file, parse_script cuts it into lines and words, and parse_step
// matches each word to a form and has its arguments read by numbers. format_step and format_pause
// produce the same syntax in the other direction. Functions that can fail report it in their
// result and put a message in *why, which callers may extend with a file name or line number.
bool numbers(const std::string& s, int* out, int n) {
  const char* p = s.c_str();
  for (int i = 0; i < n; ++i) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < kMinStepNumber || v > kMaxStepNumber) return false;
    out[i] = (int)v;
    p = end;
    if (i + 1 < n) {
      if (*p != ',') return false;
      ++p;
    }
  }
  return *p == '\0';
}

// Closes the descriptor on every return path of read_text_file; a failed open leaves a negative
// fd, which is skipped.
struct fd_holder {
  int fd;
  ~fd_holder() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

bool read_text_file(const std::string& path, size_t max, std::string* out, std::string* why) {
  out->clear();
  // Non-blocking: opening a FIFO must not wait for a writer.
  fd_holder f{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (f.fd < 0) {
    *why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // The check is made on the open descriptor, not the path, so the file examined is the one that
  // gets read.
  if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "cannot read " + path + ": not a regular file";
    return false;
  }
  // Tested before the resize below, so the size of a file cannot make the buffer exceed max.
  if ((uint64_t)st.st_size > max) {
    *why = "cannot read " + path + ": larger than " + std::to_string(max) + " bytes";
    return false;
  }
  out->resize((size_t)st.st_size);
  size_t got = 0;
  while (got < out->size()) {
    // Asks for no more than the size seen by fstat, so a file that grows meanwhile is cut at that
    // size.
    const ssize_t n = read(f.fd, &(*out)[got], out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;  // it shrank: what is there is what there is
    got += (size_t)n;
  }
  out->resize(got);
  return true;
}

int open_output(const std::string& path, std::string* why) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    // ENXIO: a FIFO that nobody reads.
    *why = "cannot write " + path + ": " +
           (errno == ENXIO ? "not a regular file" : std::strerror(errno));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *why = "cannot write " + path + ": not a regular file";
    return -1;
  }
  // Non-blocking mode was needed only for the open; the caller, who now owns the descriptor, gets
  // ordinary blocking writes.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool write_whole_file(const std::string& path, const void* data, size_t len, std::string* why) {
  const int fd = open_output(path, why);
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  int err = 0;
  while (done < len) {
    const ssize_t n = write(fd, p + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO stands in to keep the loop from spinning and
      // the message meaningful.
      err = n < 0 ? errno : EIO;
      break;
    }
    done += (size_t)n;
  }
  // EINVAL means the file does not support syncing, which is not a lost write.
  if (!err && fsync(fd) != 0 && errno != EINVAL) err = errno;
  // A delayed write error may surface only at close. An earlier error is kept, since it is nearer
  // the cause.
  if (close(fd) != 0 && !err && errno != EINTR) err = errno;
  if (err) {
    *why = "cannot write " + path + ": " + std::strerror(err);
    return false;
  }
  return true;
}

bool parse_step(const std::string& word, const std::string& arg, step* out, std::string* why) {
  struct form {
    const char* word;
    step::kind kind;
    int nums;  // -1: a file name
  };
  static constexpr form kForms[] = {
      {"after", step::after, 1}, {"tap", step::tap, 2},    {"drag", step::drag, 5},
      {"down", step::down, 2},   {"move", step::move, 2},  {"up", step::up, 0},
      {"key", step::key, 1},     {"shot", step::shot, -1},
  };
  // numbers works on a C string and would stop at a NUL, accepting "10" followed by a NUL and junk
  // as plain 10.
  if (word.find('\0') != std::string::npos || arg.find('\0') != std::string::npos) {
    *why = "a NUL byte in a step";
    return false;
  }
  for (const form& f : kForms) {
    if (word != f.word) continue;
    out->k = f.kind;
    if (f.nums < 0) {
      out->file = arg;
      if (arg.empty()) *why = word + " needs a file name";
      return !arg.empty();
    }
    if (f.nums == 0) {
      if (!arg.empty()) *why = word + " takes no argument";
      return arg.empty();
    }
    // The count must match exactly: for tap, "10" fails for want of a comma and "10,20,30" fails
    // on the text left over.
    if (!numbers(arg, out->a, f.nums)) {
      *why = word + ": bad argument '" + arg + "'";
      return false;
    }
    // The time is the last number of both forms: a[0] for after, a[4] for drag. Coordinates may be
    // negative.
    if ((f.kind == step::after || f.kind == step::drag) && out->a[f.nums - 1] < 0) {
      *why = word + ": negative time";
      return false;
    }
    return true;
  }
  *why = "unknown step '" + word + "'";
  return false;
}

bool parse_script(const std::string& text, const std::string& name, std::vector<step>* steps,
                  std::string* why) {
  size_t at = 0;
  // n also counts blank and comment lines, so messages give the line number an editor shows.
  for (int n = 1; at < text.size(); ++n) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    const auto fail = [&](const std::string& w) {
      *why = name + ":" + std::to_string(n) + ": " + w;
      return false;
    };
    if (line.find('\0') != std::string::npos) return fail("a NUL byte in the line");
    const size_t hash = line.find('#');
    // A '#' starts a comment anywhere, even inside a word: "shot a#b.png" is read as "shot a".
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string word, arg, extra;
    if (!(words >> word)) continue;
    words >> arg;
    step s;
    std::string w;
    if (words >> extra) return fail("trailing words");
    if (!parse_step(word, arg, &s, &w)) return fail(w);
    // Steps are appended to what the vector already holds, so the limit covers the caller's
    // earlier steps too.
    if (steps->size() >= kMaxSteps) return fail("more than " + std::to_string(kMaxSteps) + " steps");
    steps->push_back(s);
  }
  return true;
}

bool load_script(const std::string& path, std::vector<step>* steps, std::string* why) {
  std::string text;
  // The replacement message relies on each message of read_text_file starting with "cannot read ";
  // change that prefix in both places together.
  if (!read_text_file(path, kMaxScriptBytes, &text, why)) {
    *why = "cannot read script " + why->substr(std::strlen("cannot read "));
    return false;
  }
  return parse_script(text, path, steps, why);
}

std::string format_step(const step& s) {
  const int* a = s.a;
  // The longest line is a drag with five 11-character numbers: 65 characters and the NUL.
  char line[96];
  switch (s.k) {
  case step::after: std::snprintf(line, sizeof line, "after %d\n", a[0]); break;
  case step::tap: std::snprintf(line, sizeof line, "tap %d,%d\n", a[0], a[1]); break;
  case step::drag:
    std::snprintf(line, sizeof line, "drag %d,%d,%d,%d,%d\n", a[0], a[1], a[2], a[3], a[4]);
    break;
  case step::down: std::snprintf(line, sizeof line, "down %d,%d\n", a[0], a[1]); break;
  case step::move: std::snprintf(line, sizeof line, "move %d,%d\n", a[0], a[1]); break;
  case step::up: return "up\n";
  case step::key: std::snprintf(line, sizeof line, "key %d\n", a[0]); break;
  // Returned directly, because a file name may be longer than the buffer.
  case step::shot: return "shot " + s.file + "\n";
  }
  return line;
}

std::string format_pause(uint64_t ms) {
  std::string out;
  // Splits a pause that one step cannot hold: kMaxStepNumber + 5 gives two after lines, the second
  // for 5. A pause of 0 gives an empty string.
  for (; ms > 0; ms -= ms > (uint64_t)kMaxStepNumber ? (uint64_t)kMaxStepNumber : ms) {
    step s;
    s.a[0] = (int)(ms > (uint64_t)kMaxStepNumber ? kMaxStepNumber : ms);
    out += format_step(s);
  }
  return out;
}

int drag_at(int from, int to, int i, int n) {
  // The product is taken in 64 bits, where an int could overflow. Step i = n lands exactly on to;
  // from 100 to 50 with i = 1 and n = 3 gives 100 - 16 = 84.
  return (int)((int64_t)from + ((int64_t)to - from) * i / n);
}

}  // namespace sim
