/*
 * Checks how CefCommandLine splits a command line into program, switches and arguments. A shared
 * table of cases gives the expected parse of each string. Each case is checked once when parsed
 * directly and once after a round trip through GetCommandLineString. The other tests cover
 * case-sensitive lookup, argv input, the order of appended parts, and Copy against Reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/cef_command_line.h"

namespace {

using Switches = std::vector<std::pair<std::string, std::string>>;

// Expected switch names are lower-case and hold the last value given.
struct ParseCase {
  const char* text;
  std::string program;
  Switches switches;
  std::vector<std::string> arguments;
};

// The size check catches extra switches and the lookups catch missing or wrong values; switch
// order isn't checked, but argument order is.
void ExpectParsed(CefRefPtr<CefCommandLine> command_line, const ParseCase& c) {
  EXPECT_EQ(c.program, command_line->GetProgram().ToString());
  CefCommandLine::SwitchMap switches;
  command_line->GetSwitches(switches);
  EXPECT_EQ(c.switches.size(), switches.size());
  for (const auto& [name, value] : c.switches) {
    EXPECT_TRUE(command_line->HasSwitch(name)) << name;
    EXPECT_EQ(value, command_line->GetSwitchValue(name).ToString()) << name;
  }
  CefCommandLine::ArgumentList arguments;
  command_line->GetArguments(arguments);
  ASSERT_EQ(c.arguments.size(), arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(c.arguments[i], arguments[i].ToString());
}

// Escapes follow backslash-quote rules: in --path="C:\a b\\" the two backslashes before the
// closing quote give one, and in a\\\"b three give one backslash and a literal quote; "" is an
// empty argument, a lone "-" is an argument, and a trailing "--" adds nothing.
const ParseCase kCases[] = {
    {"Client.exe", "Client.exe", {}, {}},
    {"\"C:\\Program Files\\ZEL\\Client.exe\" --type=renderer --lang=zh-CN",
     "C:\\Program Files\\ZEL\\Client.exe",
     {{"type", "renderer"}, {"lang", "zh-CN"}},
     {}},
    {"Client.exe --Type=Renderer", "Client.exe", {{"type", "Renderer"}}, {}},
    {"Client.exe --type=", "Client.exe", {{"type", ""}}, {}},
    {"Client.exe -single /slash --no-value", "Client.exe", {{"single", ""}, {"slash", ""}, {"no-value", ""}}, {}},
    {"Client.exe --type=gpu-process --type=renderer", "Client.exe", {{"type", "renderer"}}, {}},
    {"Client.exe first --flag second", "Client.exe", {{"flag", ""}}, {"first", "second"}},
    {"Client.exe --flag -- --not-a-switch -x", "Client.exe", {{"flag", ""}}, {"--not-a-switch", "-x"}},
    {"Client.exe --path=\"C:\\a b\\\\\" next", "Client.exe", {{"path", "C:\\a b\\"}}, {"next"}},
    {"Client.exe a\\\\\\\"b \"c d\" \"\"", "Client.exe", {}, {"a\\\"b", "c d", ""}},
    {"Client.exe - --", "Client.exe", {}, {"-"}},
    {"  Client.exe   --x=1\t", "Client.exe", {{"x", "1"}}, {}},
};

// Windows rules: "--", "-" and "/" start switches, names are lower-cased,
// the last value of a repeated switch wins, "--" ends the switches.
TEST(CefCommandLineTest, InitFromStringSplitsAsWindowsDoes) {
  // Each case gets a fresh command line, so no state carries over from the case before.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromString(c.text);
    ExpectParsed(command_line, c);
  }
}

// GetCommandLineString must quote well enough that parsing it again gives the same result,
// including the empty argument and the trailing backslash.
TEST(CefCommandLineTest, CommandLineStringParsesBackToTheSameLine) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto original = CefCommandLine::CreateCommandLine();
    original->InitFromString(c.text);
    auto again = CefCommandLine::CreateCommandLine();
    again->InitFromString(original->GetCommandLineString());
    ExpectParsed(again, c);
  }
}

// Names are stored lower-case and lookup doesn't fold case, so "Type" isn't found; a missing
// switch gives an empty string.
TEST(CefCommandLineTest, SwitchLookupWantsLowerCaseNames) {
  auto command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString("Client.exe --Type=renderer");
  EXPECT_TRUE(command_line->HasSwitch("type"));
  EXPECT_FALSE(command_line->HasSwitch("Type"));
  EXPECT_EQ(CefString(), command_line->GetSwitchValue("missing"));
}

// argv[0] becomes the program with no Windows splitting; text is "" because ExpectParsed never
// reads it.
TEST(CefCommandLineTest, InitFromArgvTakesTheProgramFirst) {
  const char* argv[] = {"/opt/zel/Client", "--type=renderer", "page"};
  auto command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(3, argv);
  ExpectParsed(command_line, {"", "/opt/zel/Client", {{"type", "renderer"}}, {"page"}});
}

// Appended switches go after the existing ones but before every argument, and "Lang" is stored as
// "lang"; a value with a space is quoted in the string form but left unquoted in argv, whose five
// entries are program, two switches and two arguments.
TEST(CefCommandLineTest, AppendedSwitchesKeepTheirOrderBeforeArguments) {
  auto command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString("Client.exe page");
  command_line->AppendSwitch("disable-gpu");
  command_line->AppendSwitchWithValue("Lang", "zh CN");
  command_line->AppendArgument("more");
  EXPECT_EQ("Client.exe --disable-gpu --lang=\"zh CN\" page more", command_line->GetCommandLineString().ToString());

  std::vector<CefString> argv;
  command_line->GetArgv(argv);
  ASSERT_EQ(5u, argv.size());
  EXPECT_EQ(CefString("--lang=zh CN"), argv[2]);

  // The copy is independent: Reset clears the original while the copy keeps its switches.
  auto copy = command_line->Copy();
  command_line->Reset();
  EXPECT_FALSE(command_line->HasSwitches());
  EXPECT_TRUE(copy->HasSwitch("disable-gpu"));
}

}  // namespace
