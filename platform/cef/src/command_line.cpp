/*
 * Implements CefCommandLine over UTF-16 strings: a program, an ordered list of lower-cased
 * switches with optional values, and plain arguments. These are parsed from argv or from one
 * Windows-style command-line string and written back in the same form. A read-only flag turns
 * every setter except SetReadOnly into a no-op. One instance can be installed as the process-wide
 * global under a mutex; it starts writable, can be frozen, and can be cleared, after which
 * GetGlobalCommandLine returns null.
 */
#include "include/cef_command_line.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "src/command_line_internal.h"
#include "src/string_units.h"

namespace cef_internal {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

std::u16string Trim(const std::u16string& s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// Only A to Z are folded; other characters, including non-ASCII letters, stay as they are.
std::u16string ToLowerAscii(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

// "--" is tested first so that "--x" yields 2, not 1; a single "/" or "-" also counts, so "/foo"
// is the switch foo.
size_t SwitchPrefixLength(const std::u16string& arg) {
  if (arg.compare(0, 2, u"--") == 0) return 2;
  if (!arg.empty() && (arg[0] == u'-' || arg[0] == u'/')) return 1;
  return 0;
}

// Splits "--name=value"; false when the text is no switch.
bool ParseSwitch(const std::u16string& arg, std::u16string* name, std::u16string* value) {
  const size_t prefix = SwitchPrefixLength(arg);
  // A bare "-", "/" or "--" has nothing after its prefix and is not a switch.
  if (prefix == 0 || prefix == arg.size()) return false;
  // Only the first '=' splits: "--Foo=a=b" gives name "foo" and value "a=b", the value keeping its
  // case; with no '=' the value is empty.
  const size_t equals = arg.find(u'=', prefix);
  *name = ToLowerAscii(arg.substr(prefix, equals == std::u16string::npos ? std::u16string::npos : equals - prefix));
  *value = equals == std::u16string::npos ? std::u16string() : arg.substr(equals + 1);
  return true;
}

// CommandLineToArgvW: the program runs to the closing quote or the first
// blank; in arguments 2n backslashes before a quote give n and toggle
// quoting, 2n+1 give n and a literal quote, other backslashes are literal.
std::vector<std::u16string> SplitCommandLine(const std::u16string& text) {
  std::vector<std::u16string> argv;
  size_t i = 0;
  std::u16string program;
  // The program part takes no backslash rules: a leading quote runs to the next quote, which is
  // skipped, and empty text still yields one empty program entry.
  if (i < text.size() && text[i] == u'"') {
    for (++i; i < text.size() && text[i] != u'"'; ++i) program.push_back(text[i]);
    if (i < text.size()) ++i;
  } else {
    for (; i < text.size() && !IsBlank(text[i]); ++i) program.push_back(text[i]);
  }
  argv.push_back(program);
  while (true) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < text.size() && (quoted || !IsBlank(text[i]))) {
      size_t slashes = 0;
      while (i < text.size() && text[i] == u'\\') ++slashes, ++i;
      if (i < text.size() && text[i] == u'"') {
        arg.append(slashes / 2, u'\\');
        if (slashes % 2) {
          arg.push_back(u'"');
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, u'\\');
        // Inside quotes blanks are kept; outside, a blank ends the argument, and backslashes just
        // before it stay literal.
        if (i < text.size() && (quoted || !IsBlank(text[i]))) arg.push_back(text[i++]);
      }
    }
    // A pair of quotes with nothing between them still pushes an empty argument.
    argv.push_back(arg);
  }
  return argv;
}

// Quotes an argument so that SplitCommandLine gives it back.
std::u16string Quote(const std::u16string& arg) { return win32::QuoteCommandLineArgument(arg); }

class CommandLineImpl : public CefCommandLine {
 public:
  bool IsValid() override { return true; }
  bool IsReadOnly() override { return read_only_; }
  CefRefPtr<CefCommandLine> Copy() override {
    // The copy starts writable whatever this object's read_only_ is.
    CefRefPtr<CommandLineImpl> copy = new CommandLineImpl();
    copy->program_ = program_;
    copy->switches_ = switches_;
    copy->arguments_ = arguments_;
    return copy.get();
  }

  void InitFromArgv(int argc, const char* const* argv) override {
    std::vector<std::u16string> args;
    // Null argv entries become empty strings.
    for (int i = 0; i < argc; ++i) args.push_back(Utf8ToUtf16(argv[i] ? argv[i] : ""));
    Init(args);
  }
  void InitFromString(const CefString& command_line) override {
    Init(SplitCommandLine(Trim(cef_internal::Units(command_line))));
  }
  void Reset() override {
    if (read_only_) return;
    program_.clear();
    switches_.clear();
    arguments_.clear();
  }

  // Appends to whatever argv already holds; switch values are written unquoted after '='.
  void GetArgv(std::vector<CefString>& argv) override {
    argv.push_back(FromUnits(program_));
    for (const auto& [name, value] : switches_) argv.push_back(FromUnits(SwitchText(name, value)));
    for (const auto& arg : arguments_) argv.push_back(FromUnits(arg));
  }
  CefString GetCommandLineString() override {
    std::u16string out = Quote(program_);
    for (const auto& [name, value] : switches_) {
      out += u" --" + name;
      if (!value.empty()) out += u"=" + Quote(value);
    }
    // When any argument begins like a switch, a "--" goes before the arguments so that parsing the
    // string again keeps them as arguments.
    const bool needs_terminator = std::any_of(arguments_.begin(), arguments_.end(),
                                              [](const std::u16string& a) { return SwitchPrefixLength(a) > 0; });
    if (needs_terminator) out += u" --";
    for (const auto& arg : arguments_) out += u" " + Quote(arg);
    return FromUnits(out);
  }
  CefString GetProgram() override { return FromUnits(program_); }
  void SetProgram(const CefString& program) override {
    if (!read_only_) program_ = Trim(cef_internal::Units(program));
  }

  bool HasSwitches() override { return !switches_.empty(); }
  // Lookups compare the name exactly as passed, while stored names are lower-cased, so callers
  // must pass lower-case names to match.
  bool HasSwitch(const CefString& name) override { return Find(cef_internal::Units(name)) != switches_.end(); }
  CefString GetSwitchValue(const CefString& name) override {
    auto it = Find(cef_internal::Units(name));
    return it == switches_.end() ? CefString() : FromUnits(it->second);
  }
  void GetSwitches(SwitchMap& switches) override {
    // Entries already in the map under the same name are overwritten.
    for (const auto& [name, value] : switches_) switches[FromUnits(name)] = FromUnits(value);
  }
  void AppendSwitch(const CefString& name) override { AppendSwitchWithValue(name, CefString()); }
  void AppendSwitchWithValue(const CefString& name, const CefString& value) override {
    if (!read_only_) Put(ToLowerAscii(cef_internal::Units(name)), cef_internal::Units(value));
  }

  bool HasArguments() override { return !arguments_.empty(); }
  void GetArguments(ArgumentList& arguments) override {
    for (const auto& arg : arguments_) arguments.push_back(FromUnits(arg));
  }
  void AppendArgument(const CefString& argument) override {
    if (!read_only_) arguments_.push_back(cef_internal::Units(argument));
  }

  void SetReadOnly(bool read_only) { read_only_ = read_only; }

 private:
  using Switches = std::vector<std::pair<std::u16string, std::u16string>>;

  static std::u16string SwitchText(const std::u16string& name, const std::u16string& value) {
    return value.empty() ? u"--" + name : u"--" + name + u"=" + value;
  }

  void Init(const std::vector<std::u16string>& argv) {
    if (read_only_) return;
    // Reset runs before parsing, so switches and arguments from earlier calls never survive a new
    // Init.
    Reset();
    if (argv.empty()) return;
    program_ = Trim(argv[0]);
    bool parse_switches = true;
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::u16string arg = Trim(argv[i]);
      std::u16string name, value;
      // After the first "--" every later entry is an argument, even one that looks like a switch;
      // before it, switches and arguments may interleave.
      if (parse_switches && arg == u"--") {
        parse_switches = false;
      } else if (parse_switches && ParseSwitch(arg, &name, &value)) {
        Put(name, value);
      } else {
        arguments_.push_back(arg);
      }
    }
  }
  Switches::iterator Find(const std::u16string& name) {
    return std::find_if(switches_.begin(), switches_.end(), [&](const auto& s) { return s.first == name; });
  }
  // A repeated name replaces the value but keeps its first position, so output order follows first
  // appearance.
  void Put(const std::u16string& name, const std::u16string& value) {
    auto it = Find(name);
    if (it != switches_.end()) {
      it->second = value;
    } else {
      switches_.emplace_back(name, value);
    }
  }

  bool read_only_ = false;
  std::u16string program_;
  Switches switches_;
  std::vector<std::u16string> arguments_;
  IMPLEMENT_REFCOUNTING(CommandLineImpl);
};

// g_global_mutex guards only the g_global pointer; calls on the installed object itself take no
// lock.
std::mutex g_global_mutex;
CefRefPtr<CommandLineImpl> g_global;

}  // namespace

CefRefPtr<CefCommandLine> InitGlobalCommandLine(const CefString& text) {
  CefRefPtr<CommandLineImpl> command_line = new CommandLineImpl();
  // Parsing happens on an unshared object before the lock is taken; installing replaces any
  // earlier global.
  command_line->InitFromString(text);
  std::lock_guard<std::mutex> lock(g_global_mutex);
  g_global = command_line;
  return command_line.get();
}

void FreezeGlobalCommandLine() {
  std::lock_guard<std::mutex> lock(g_global_mutex);
  // Does nothing when no global is installed.
  if (g_global) g_global->SetReadOnly(true);
}

void ClearGlobalCommandLine() {
  std::lock_guard<std::mutex> lock(g_global_mutex);
  g_global = nullptr;
}

}  // namespace cef_internal

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new cef_internal::CommandLineImpl(); }

// Returns null before InitGlobalCommandLine and after ClearGlobalCommandLine.
CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  std::lock_guard<std::mutex> lock(cef_internal::g_global_mutex);
  return cef_internal::g_global.get();
}
