// Hides secrets in texts that go to the log or the debug output.
#pragma once

#include <string>

// Replaces with "***": the user information of every address
// ("ftp://user:pass@host"), the value of every ticket and the ticket after
// "ZEL_TICKET_". A ticket is a member or parameter named "ticket" in any letter
// case: a JSON member (its name read as JSON reads it, escapes decoded; the
// whole JSON value of any type), a member of script object text (bare or
// single-quoted names and values), a member of JSON escaped inside strings to
// any depth, a query parameter (up to "&", "#" or a space, also as a JSON
// writer escapes them, and never past the end of the JSON string it lies in), a
// parameter of a query percent-encoded once or more inside another address's
// parameter (its name after an encoded "&" or "?" and before an encoded "=", up
// to an "&" or "#" of that query or of one around it) and "name: value" or
// "name = value" in free text (the rest of the line, or of the JSON string it
// lies in). Words that only begin with the name ("tickets", "ticketId") are no
// tickets; an escape before the name ("\u0026", "%26") counts as the character
// it stands for. After "ZEL_TICKET_" the mask goes, in an encoded address, up
// to the parameter's end; in a plain account text, to the end of the text or of
// its JSON string.
std::string MaskSecrets(const std::string& text);
