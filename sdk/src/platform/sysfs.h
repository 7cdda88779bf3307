// System status seam: the sysfs nodes for battery, Wi-Fi and Bluetooth, the
// adapter query command, and the status-bar mode file shared with the
// system shell. Fixed paths; tests run them inside a private mount namespace.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

inline constexpr const char* kBatteryCapacity = "/sys/class/power_supply/battery/capacity";
inline constexpr const char* kBatteryStatus = "/sys/class/power_supply/battery/status";
inline constexpr const char* kWlanOperstate = "/sys/class/net/wlan0/operstate";
inline constexpr const char* kBtAdapter = "/sys/class/bluetooth/hci0";
inline constexpr const char* kHciQuery = "hciconfig -a hci0 2>/dev/null";
inline constexpr const char* kSbarModeFile = "/tmp/kivoapp_sbar";

// One read of at most size - 1 bytes into buf, terminated, trailing newlines
// and carriage returns stripped; an unreadable file leaves buf empty.
void sysfs_read(const char* path, char* buf, size_t size);

// True when something exists at path.
bool path_exists(const char* path);

// Runs the fixed command with its output on a close-on-exec read pipe; null
// when it cannot be started. Close with command_close.
FILE* command_open(const char* cmd);
void command_close(FILE* f);

// Creates or truncates path (mode 0644) without following a symbolic link,
// close-on-exec, and writes one byte; false on any failure.
bool write_marker_byte(const char* path, char byte);

} // namespace platform
