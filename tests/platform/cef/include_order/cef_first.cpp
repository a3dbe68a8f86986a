// A CEF header before the program's logging header: two sets of logging
// macros, which the build refuses.
#include "include/cef_base.h"

#include <glog/logging.h>

int main() { return 0; }
