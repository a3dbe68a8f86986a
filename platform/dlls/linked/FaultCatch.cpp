#include "FaultCatch.h"

#include <glog/logging.h>
#include <signal.h>

#include <iterator>
#include <mutex>
#include <string>

namespace {

const int kCrashSignals[] = {SIGSEGV, SIGILL, SIGFPE, SIGABRT, SIGBUS};

std::mutex g_mutex;
bool g_installed = false;
struct sigaction g_previous[std::size(kCrashSignals)];

// glog's failure handler hands the dump over line by line; it then flushes
// the log files and lets the signal end the process.
void WriteToLog(const char* data, size_t size) {
  std::string line(data, size);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  LOG(ERROR) << line;
}

}  // namespace

BOOL FctInitializeWithDefaultSettings() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_installed) return TRUE;
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], nullptr, &g_previous[i]);
  // glog also takes SIGTERM, which is no crash: its handler is put back at once.
  struct sigaction term;
  sigaction(SIGTERM, nullptr, &term);
  google::InstallFailureSignalHandler();
  google::InstallFailureWriter(&WriteToLog);
  sigaction(SIGTERM, &term, nullptr);
  g_installed = true;
  return TRUE;
}

BOOL FctCleanup() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_installed) return FALSE;
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &g_previous[i], nullptr);
  g_installed = false;
  return TRUE;
}
