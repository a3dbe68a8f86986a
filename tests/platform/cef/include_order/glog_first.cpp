// The program's logging header before CEF's: one set of logging macros.
#include <glog/logging.h>

#include "include/cef_base.h"

int main() {
  DCHECK(true);
  LOG(INFO) << "glog's macros";
  return 0;
}
