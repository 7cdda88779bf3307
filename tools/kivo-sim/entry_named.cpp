// The simulator around an app whose entry is a plain C function with no
// arguments (KIVO_SIM_ENTRY, e.g. hello_app_main).
#include "sim.h"

extern "C" int KIVO_SIM_ENTRY(void);

namespace {
int call_entry(int, char**) { return KIVO_SIM_ENTRY(); }
}  // namespace

int main(int argc, char** argv) { return sim::run(argc, argv, call_entry); }
