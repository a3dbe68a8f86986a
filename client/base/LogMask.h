// Hides secrets in texts that go to the log or the debug output.
#pragma once

#include <string>

// Replaces with "***": the user information of every address
// ("ftp://user:pass@host"), the value of every ticket and the ticket after
// "ZEL_TICKET_". A ticket is a member or parameter named "ticket" in any letter
// case: a JSON member (its name read as JSON reads it, escapes decoded; the
// whole JSON value of any type), a member of script object text (bare or
// single-quoted names and values, also with quotes written as \u or \x
// escapes, "\u0027ticket\u0027:\u0027"), a member of JSON escaped inside strings to
// any depth, a query parameter (up to "&", "#" or a space, also as a JSON
// writer escapes them, and never past the end of the JSON string it lies in), a
// parameter of a query percent-encoded once or more inside another address's
// parameter (its name after an encoded "&" or "?" and before an encoded "=", up
// to an "&" or "#" of that query or of one around it), "name: value" or
// "name = value" in free text (the rest of the line, or of the JSON string it
// lies in) and a member of JSON percent-encoded into a parameter
// ("%22ticket%22%3A", spaces around the colon, a raw colon when encoded
// once, and its string or other value). Words that only begin with the name
// ("tickets", "ticketId") are no tickets; a \uXXXX or \xHH escape (at any depth)
// counts as the character it stands for in the name, next to it, in the
// separator and at the end of a query value ("\u0026ticket\u003d", "\x26"), and
// so does a percent escape before the name ("%26"). A percent-encoded value
// (after an encoded "=", an encoded account) also ends at a character that
// encoders never leave as it is ("/", "?", the escape of its string's quote).
// After "ZEL_TICKET_" the mask goes, in an encoded address, up to the
// parameter's end; in a plain account text, to the end of the text or of its
// JSON string. Takes time linear in the text.
std::string MaskSecrets(const std::string& text);
