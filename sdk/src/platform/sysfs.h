// System status seam: the sysfs nodes for battery, Wi-Fi and Bluetooth, the
// adapter query command, and the status-bar mode file shared with the
// system shell. Fixed paths; tests run them inside a private mount namespace.
#pragma once

#include <cstddef>

namespace kivo::platform {

inline constexpr const char* kBatteryCapacity = "/sys/class/power_supply/battery/capacity";
inline constexpr const char* kBatteryStatus = "/sys/class/power_supply/battery/status";
inline constexpr const char* kWlanOperstate = "/sys/class/net/wlan0/operstate";
inline constexpr const char* kBtAdapter = "/sys/class/bluetooth/hci0";
// The adapter query, "hciconfig -a hci0" with its errors discarded, run by
// absolute path: neither PATH nor a shell takes part.
inline constexpr const char* kHciTool = "/usr/bin/hciconfig";
inline constexpr int kQueryDeadlineMs = 200;
inline constexpr size_t kQueryOutputMax = 4096;  // hciconfig -a prints well under 1 KiB
inline constexpr const char* kSbarModeFile = "/tmp/kivoapp_sbar";

// One read of at most size - 1 bytes into buf, terminated, trailing newlines
// and carriage returns stripped; an unreadable file leaves buf empty. Only a
// regular file is read, and the open never waits (a FIFO planted at a node).
void sysfs_read(const char* path, char* buf, size_t size);

// True when something exists at path.
bool path_exists(const char* path);

// Runs argv[0] (an absolute path) with argv, in a process group of its own,
// standard input and error on /dev/null, and captures its standard output
// into out (terminated). The whole run is bounded by deadline_ms: a command
// still running then, or printing more than size - 1 bytes, is killed with
// its group. Returns the bytes captured, or -1 when the command could not be
// started, ran past the deadline or printed too much.
long command_capture(const char* const argv[], char* out, size_t size, int deadline_ms);

// Creates path (mode 0644) or rewrites it, close-on-exec, as one byte. The
// open neither follows a symbolic link nor waits (a FIFO); only a regular
// file with one link, owned by this process's user, is truncated and
// written, so a link planted in /tmp never clobbers another file. False on
// any failure or refusal.
bool write_marker_byte(const char* path, char byte);

}  // namespace kivo::platform
