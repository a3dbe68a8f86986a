// The command line from the process's arguments (/proc/self/cmdline).
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "command_line_state.h"
#include "internal.h"
#include "win32/processenv.h"

namespace win32::internal {
namespace {

// The file holds the arguments, each ending in a NUL. Each one is decoded from UTF-8, quoted, and
// joined to the others by single spaces. The final NUL moves start to raw.size(), so no empty last
// argument is added.
std::wstring FromProcess() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::wstring line;
  size_t start = 0;
  while (start < raw.size()) {
    const size_t end = raw.find('\0', start);
    const std::string argument = raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) line += L' ';
    line += QuoteCommandLineArgument(FromUtf8(argument));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return line;
}

struct CommandLine {
  std::mutex mutex;
  bool set = false;
  std::wstring text;
};

CommandLine& Line() {
  static CommandLine* line = new CommandLine;  // the returned pointer stays valid to the end
  return *line;
}

}  // namespace

// With null, the process arguments are read again now and the line is marked unset, so
// GetCommandLineW reads them again on its next call.
void SetCommandLine(const std::wstring* text) {
  std::lock_guard<std::mutex> lock(Line().mutex);
  Line().set = text != nullptr;
  Line().text = text ? *text : FromProcess();
}

}  // namespace win32::internal

LPWSTR GetCommandLineW() {
  auto& line = win32::internal::Line();
  std::lock_guard<std::mutex> lock(line.mutex);
  if (!line.set) {
    line.text = win32::internal::FromProcess();
    line.set = true;
  }
  // The pointer refers to the stored text and is replaced by the next SetCommandLine.
  return line.text.data();
}

// The pseudo handle -1 stands for the current process.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }
