// Backends for tests, benchmarks and fuzz targets built from the one in use
// with its display or its touch source replaced. The SDK has one switch,
// platform::use(); these only compose the table handed to it.
#pragma once

#include <deque>

#include "platform/platform.h"

namespace kivo_test {

// Chooses the backend in use changed by change(backend&): a copy of the
// table in use, so whatever an earlier call chose stays. Call before
// kivo_ui_init and before the input reader starts. Every table made here
// lives as long as the process, as platform::use() requires.
template <class Change>
void use_changed(Change change) {
  // push_back keeps earlier ones in place; never destroyed, as the detached
  // input reader may still read the table while the process exits.
  static auto* made = new std::deque<kivo::platform::backend>;
  made->push_back(kivo::platform::current());
  change(made->back());
  kivo::platform::use(&made->back());
}

// The backend in use with fb as its display (null: the device's display).
// A stand-in display comes without the device's console switch, so no test
// puts the host's terminal into graphics mode.
inline void use_display(const kivo::platform::fb_ops* fb) {
  use_changed([fb](kivo::platform::backend& b) {
    b.fb = fb ? fb : &kivo::platform::fb_device_ops();
    if (fb) b.console = nullptr;
  });
}

// The backend in use with console as its terminal switch (null: none).
inline void use_console(const kivo::platform::console_ops* console) {
  use_changed([console](kivo::platform::backend& b) { b.console = console; });
}

// The backend in use with evdev as its touch source (null: the device's nodes).
inline void use_touch(const kivo::platform::evdev_ops* evdev) {
  use_changed([evdev](kivo::platform::backend& b) {
    b.evdev = evdev ? evdev : &kivo::platform::evdev_device_ops();
  });
}

}  // namespace kivo_test
