// The program's logging macros (glog). A source that logs includes this
// header first, before any CEF header: CEF's logging header defines its own
// LOG, CHECK and DCHECK unless DCHECK already exists.
#pragma once

#include <glog/logging.h>

#include "base/MaskedLogMessage.h"

// Every record passes the held secrets' mask on its way to glog.
#undef LOG
#define LOG(severity) CMaskedLogMessage(__FILE__, __LINE__, google::GLOG_##severity).stream()
