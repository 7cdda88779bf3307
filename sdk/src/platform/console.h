// Console seam: while the SDK owns a display, the active virtual terminal is
// kept in graphics mode, so the kernel's framebuffer console (its messages,
// text written to the terminal, the blinking cursor) never draws over the
// app; text mode comes back at shutdown, at exit, on SIGTERM and after a
// fatal signal.
#pragma once

namespace kivo::platform {

struct console_ops {
  // Puts the active terminal into graphics mode: a token for leave(), or -1
  // with errno (no terminal, no permission).
  int (*enter)(void);
  // Back to the mode the terminal had; async-signal-safe. Negative: no-op.
  void (*leave)(int token);
};

// The terminal the device's console switch opens.
inline constexpr const char* kConsolePath = "/dev/tty0";

// The real terminal's operations.
const console_ops& console_device_ops();

// Switches the backend's console to graphics mode (once; one log line when
// it cannot), and arranges for text mode to come back at exit and on
// SIGTERM and fatal signals whose action is still the default.
void console_claim();
// Text mode again (kivo_ui_shutdown); no-op when not claimed.
void console_release();

}  // namespace kivo::platform
