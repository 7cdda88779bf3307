// kivo-sim: runs an app built on the SDK on a desktop, with the device's
// display, touch panel, nodes and files replaced by the simulator's.
#pragma once

namespace sim {

// The app's entry as the simulator calls it.
using entry_fn = int (*)(int argc, char** argv);

// Parses the simulator's options, starts the app's entry on a thread of its
// own and runs the window (or the headless player) until the app ends or
// the window closes, then ends the process with the exit status (the app's,
// unless the simulator failed). Returns only for --help (0) and bad options
// (2), before the app has started.
int run(int argc, char** argv, entry_fn entry);

}  // namespace sim
