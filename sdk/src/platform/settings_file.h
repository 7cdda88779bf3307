// Device settings file seam: the fixed path of the read-only key=value file
// and the one line matcher that every reader of that syntax uses.
#pragma once

#include <cstddef>
#include <cstdio>

namespace kivo::platform {

inline constexpr const char* kSettingsPath = "/usr/data/kivo/settings.conf";

// Looks key up in the key=value file at path and copies at most size - 1
// bytes of its value into out (terminated). Lines are read 159 bytes at a
// time; the key is the text before the first '=' without surrounding blanks
// and must match exactly; the value starts after the blanks that follow the
// '=' and loses its trailing blanks. The first matching line wins. Returns
// false when the file cannot be opened, size < 1 or no line matches.
bool settings_lookup(const char* path, const char* key, char* out, size_t size);

// The same lookup over an open stream (read from where it stands).
bool settings_lookup_stream(FILE* f, const char* key, char* out, size_t size);

}  // namespace kivo::platform
