// Hides secrets in texts that go to the log or the debug output.
#pragma once

#include <string>

// Replaces with "***": the user information of every address ("ftp://user:pass@host"),
// the value of every "ticket" JSON member (its name read as JSON reads it,
// escapes decoded; the whole JSON value of any type, escapes included), of
// every "ticket" query parameter (up to "&", "#" or a
// space, and never past the end of the JSON string it lies in) and the ticket
// after "ZEL_TICKET_" (in an encoded address up to the parameter's end; in a
// plain account text the rest of the text or of its JSON string).
std::string MaskSecrets(const std::string& text);
