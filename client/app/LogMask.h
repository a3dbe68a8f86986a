// Hides secrets in texts that go to the log or the debug output.
#pragma once

#include <string>

// Replaces with "***": the user information of every address ("ftp://user:pass@host"),
// the value of every "ticket" query parameter and "ticket" JSON member, and the
// text after "ZEL_TICKET_" of an account value.
std::string MaskSecrets(const std::string& text);
