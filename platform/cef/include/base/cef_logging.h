// CEF's logging macros (LOG, CHECK, DCHECK, NOTREACHED and friends), which
// the reference-counting and thread-check headers bring in. When DCHECK is
// already defined (the program's own logging header came first) nothing is
// defined here; a logging header included after this one meets a second set.
#pragma once

#if defined(DCHECK)
// Logging macros of the program are in use.
#else

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace cef {
namespace logging {

typedef int LogSeverity;
const LogSeverity LOG_VERBOSE = -1;
const LogSeverity LOG_INFO = 0;
const LogSeverity LOG_WARNING = 1;
const LogSeverity LOG_ERROR = 2;
const LogSeverity LOG_FATAL = 3;

// One record, written to stderr when it ends; a fatal one aborts.
class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity) : severity_(severity) {
    stream_ << "[" << SeverityName() << ":" << file << "(" << line << ")] ";
  }
  ~LogMessage() {
    stream_ << "\n";
    std::cerr << stream_.str() << std::flush;
    if (severity_ >= LOG_FATAL) std::abort();
  }
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  std::ostream& stream() { return stream_; }

 private:
  const char* SeverityName() const {
    switch (severity_) {
      case LOG_INFO: return "INFO";
      case LOG_WARNING: return "WARNING";
      case LOG_ERROR: return "ERROR";
      case LOG_FATAL: return "FATAL";
      default: return "VERBOSE";
    }
  }
  LogSeverity severity_;
  std::ostringstream stream_;
};

// Turns a stream expression into void, for the conditional forms below.
class LogMessageVoidify {
 public:
  void operator&(std::ostream&) {}
};

}  // namespace logging
}  // namespace cef

#if defined(NDEBUG)
#define DCHECK_IS_ON() 0
#else
#define DCHECK_IS_ON() 1
#endif

#define LAZY_STREAM(stream, condition) !(condition) ? (void)0 : ::cef::logging::LogMessageVoidify() & (stream)
#define LOG_STREAM(severity) ::cef::logging::LogMessage(__FILE__, __LINE__, ::cef::logging::LOG_##severity).stream()
#define LOG_IS_ON(severity) (::cef::logging::LOG_##severity >= ::cef::logging::LOG_INFO)

#define LOG(severity) LAZY_STREAM(LOG_STREAM(severity), LOG_IS_ON(severity))
#define LOG_IF(severity, condition) LAZY_STREAM(LOG_STREAM(severity), LOG_IS_ON(severity) && (condition))
#define LOG_ASSERT(condition) LOG_IF(FATAL, !(condition)) << "Assert failed: " #condition ". "
#define VLOG(verbose_level) LAZY_STREAM(LOG_STREAM(VERBOSE), false)
#define DLOG(severity) LAZY_STREAM(LOG_STREAM(severity), DCHECK_IS_ON() && LOG_IS_ON(severity))
#define DLOG_IF(severity, condition) LAZY_STREAM(LOG_STREAM(severity), DCHECK_IS_ON() && (condition))
#define DVLOG(verbose_level) LAZY_STREAM(LOG_STREAM(VERBOSE), false)

#define CHECK(condition) LAZY_STREAM(LOG_STREAM(FATAL), !(condition)) << "Check failed: " #condition ". "
#define CHECK_OP(a, op, b) CHECK((a)op(b))
#define CHECK_EQ(a, b) CHECK_OP(a, ==, b)
#define CHECK_NE(a, b) CHECK_OP(a, !=, b)
#define CHECK_LE(a, b) CHECK_OP(a, <=, b)
#define CHECK_LT(a, b) CHECK_OP(a, <, b)
#define CHECK_GE(a, b) CHECK_OP(a, >=, b)
#define CHECK_GT(a, b) CHECK_OP(a, >, b)

#define DCHECK(condition) \
  LAZY_STREAM(LOG_STREAM(FATAL), DCHECK_IS_ON() && !(condition)) << "Check failed: " #condition ". "
#define DCHECK_OP(a, op, b) DCHECK((a)op(b))
#define DCHECK_EQ(a, b) DCHECK_OP(a, ==, b)
#define DCHECK_NE(a, b) DCHECK_OP(a, !=, b)
#define DCHECK_LE(a, b) DCHECK_OP(a, <=, b)
#define DCHECK_LT(a, b) DCHECK_OP(a, <, b)
#define DCHECK_GE(a, b) DCHECK_OP(a, >=, b)
#define DCHECK_GT(a, b) DCHECK_OP(a, >, b)

#define NOTREACHED() DCHECK(false)
#define NOTIMPLEMENTED() LOG(ERROR) << "Not implemented reached in " << __func__

#endif  // defined(DCHECK)
