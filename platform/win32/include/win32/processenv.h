// The process's command line and its pseudo handle.
#pragma once

#include <cstddef>

#include "win32/base.h"

// One text, arguments quoted as Windows quotes them: a program started from
// a shell gets its arguments joined.
LPWSTR GetCommandLineW();
// A pseudo handle that stands for the calling process.
HANDLE GetCurrentProcess();

namespace win32 {

// One argument as GetCommandLineW writes it (and the platform splits it back):
// quotes around empty arguments and those with blanks, tabs or quotes;
// backslashes before a quote are doubled and the quote is escaped.
template <class String>
String QuoteCommandLineArgument(const String& argument) {
  using Char = typename String::value_type;
  const Char special[] = {Char(' '), Char('\t'), Char('"'), Char(0)};
  if (!argument.empty() && argument.find_first_of(special) == String::npos) return argument;
  String quoted(1, Char('"'));
  size_t backslashes = 0;
  for (Char c : argument) {
    if (c == Char('\\')) {
      ++backslashes;
      continue;
    }
    quoted.append(c == Char('"') ? backslashes * 2 + 1 : backslashes, Char('\\'));
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, Char('\\'));
  return quoted + Char('"');
}

}  // namespace win32
