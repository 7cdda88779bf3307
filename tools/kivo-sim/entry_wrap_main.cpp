// The simulator around an app that brings its own main: the app is linked
// with --wrap=main, so the process starts here and the app's main is
// reached as __real_main.
#include "sim.h"

extern "C" int __real_main(int argc, char** argv);

extern "C" int __wrap_main(int argc, char** argv) { return sim::run(argc, argv, __real_main); }
