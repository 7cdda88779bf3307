// The hello executable: a plain entry point around the app's entry.
#include "hello.h"

int main() { return hello_app_main(); }
