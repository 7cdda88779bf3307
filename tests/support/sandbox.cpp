// A private mount namespace for tests that use the SDK's fixed paths.
//
// Missing mount points (/usr/data, /dev/input on most hosts) are made
// without writing to the host: the nearest existing ancestor is covered by a
// tmpfs that re-binds every original entry, and the new directory is created
// in that tmpfs.
#include "kivo_test.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kivo_test {
namespace {

std::vector<std::string> g_ours;  // tmpfs mounts made by this process

bool write_small(const char* path, const char* text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text, strlen(text)) == (ssize_t)strlen(text);
  close(fd);
  return ok;
}

bool fail(std::string* why, const std::string& what) {
  if (why) *why = what + ": " + strerror(errno);
  return false;
}

bool inside_ours(const std::string& path) {
  for (const auto& m : g_ours)
    if (path == m || path.rfind(m + "/", 0) == 0) return true;
  return false;
}

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Covers dir with a tmpfs that still shows every entry it had.
bool shadow(const std::string& dir, std::string* why) {
  int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(why, "open " + dir);
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "mode=0755") != 0) {
    close(fd);
    return fail(why, "mount tmpfs on " + dir);
  }
  g_ours.push_back(dir);
  for (const auto& name : names) {
    const std::string target = dir + "/" + name;
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char link[4096];
      ssize_t n = readlinkat(fd, name.c_str(), link, sizeof link - 1);
      if (n >= 0) {
        link[n] = 0;
        if (symlink(link, target.c_str()) != 0) return fail(why, "symlink " + target);
      }
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (mkdir(target.c_str(), 0755) != 0) return fail(why, "mkdir " + target);
    } else {
      int f = open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (f < 0) return fail(why, "create " + target);
      close(f);
    }
    const std::string source = "/proc/self/fd/" + std::to_string(fd) + "/" + name;
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
      return fail(why, "bind " + target);
  }
  close(fd);
  return true;
}

// Makes sure dir exists, creating it only inside tmpfs mounts of ours.
bool make_mountpoint(const std::string& dir, std::string* why) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || fail(why, dir + " is not a directory");
  const std::string parent = parent_of(dir);
  if (!make_mountpoint(parent, why)) return false;
  if (!inside_ours(parent) && !shadow(parent, why)) return false;
  if (mkdir(dir.c_str(), 0755) != 0) return fail(why, "mkdir " + dir);
  return true;
}

// The source and build trees stay reachable even when they live below a
// covered path (a checkout under /tmp): tests run the probe and hello from
// there.
std::vector<std::string> kept_trees() {
  std::vector<std::string> out;
  for (const char* dir : {KIVO_TEST_SOURCE_DIR, KIVO_TEST_BINARY_DIR}) {
    char real[4096];
    if (realpath(dir, real)) out.push_back(real);
  }
  return out;
}

bool make_dirs(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return make_dirs(parent_of(dir)) && mkdir(dir.c_str(), 0755) == 0;
}

// Mounts an empty tmpfs on path, then binds back the kept trees below it.
bool cover(const std::string& path, std::string* why) {
  std::vector<std::string> rels;
  for (const auto& tree : kept_trees())
    if (tree.size() > path.size() && tree.compare(0, path.size(), path) == 0 &&
        (path == "/" || tree[path.size()] == '/'))
      rels.push_back(tree.substr(path.size() + 1));
  int fd = -1;
  if (!rels.empty() && (fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0)
    return fail(why, "open " + path);
  if (mount("tmpfs", path.c_str(), "tmpfs", 0, "mode=1777") != 0) {
    if (fd >= 0) close(fd);
    return fail(why, "mount tmpfs on " + path);
  }
  g_ours.push_back(path);
  bool ok = true;
  for (const auto& rel : rels) {
    const std::string target = path + "/" + rel;
    const std::string source = "/proc/self/fd/" + std::to_string(fd) + "/" + rel;
    if (!make_dirs(target) ||
        mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
      ok = fail(why, "keep " + target);
      break;
    }
  }
  if (fd >= 0) close(fd);
  return ok;
}

bool enter_namespace(std::string* why) {
  static bool entered = false;
  if (entered) return true;
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return fail(why, "unshare(CLONE_NEWNS)");
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return fail(why, "unshare(CLONE_NEWUSER|CLONE_NEWNS)");
    char map[64];
    write_small("/proc/self/setgroups", "deny");
    snprintf(map, sizeof map, "0 %u 1", (unsigned)uid);
    if (!write_small("/proc/self/uid_map", map)) return fail(why, "uid_map");
    snprintf(map, sizeof map, "0 %u 1", (unsigned)gid);
    if (!write_small("/proc/self/gid_map", map)) return fail(why, "gid_map");
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return fail(why, "make / private");
  entered = true;
  return true;
}

}  // namespace

bool enter_sandbox(const std::vector<std::string>& paths, std::string* why) {
  if (!enter_namespace(why)) return false;
  for (const auto& p : paths) {
    if (!make_mountpoint(p, why) || !cover(p, why)) return false;
  }
  return true;
}

bool enter_sandbox(std::string* why) {
  return enter_sandbox({"/tmp", "/usr/data", "/dev/input", "/sys/class"}, why);
}

}  // namespace kivo_test
