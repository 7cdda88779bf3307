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
  // Back to the mode the terminal had, switching as it did before
  // switch_by_signals; async-signal-safe. Negative: no-op.
  void (*leave)(int token);
  // Has the kernel ask before it switches the terminal away (signal relsig)
  // and say when it is back (acqsig) instead of switching alone; 0, or -1
  // with errno. Null: the terminal switches alone.
  int (*switch_by_signals)(int token, int relsig, int acqsig);
  // Answers the kernel during such a switch: 1 lets the switch away go
  // ahead, kSwitchBack acknowledges the return; async-signal-safe.
  void (*answer_switch)(int token, int answer);
};

// answer_switch's acknowledgement of the terminal's return (VT_ACKACQ).
inline constexpr int kSwitchBack = 2;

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

// While the console is claimed, takes part in switches of the terminal
// (another terminal, another display server): away() runs before the kernel
// switches away and back() once the terminal is shown again, both from a
// signal handler (they must be async-signal-safe). False (one log line) when
// there is no claimed terminal, or the two signals are the app's own.
bool console_watch_switches(void (*away)(void), void (*back)(void));

}  // namespace kivo::platform
