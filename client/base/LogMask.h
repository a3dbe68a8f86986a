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
// ("%22ticket%22%3A", spaces around the colon, the colon raw or encoded
// fewer times than the quotes, as encodeURI leaves it; quotes also as
// encoded escapes of JSON escaped in a string, "%5C%22", or of an
// HTML-safe writer, "%5Cu0022"; its string, its whole
// array or object, or another value). Words that only begin with the name
// ("tickets", "ticketId") are no tickets; a \uXXXX or \xHH escape (at any depth)
// counts as the character it stands for in the name, next to it, in the
// separator and at the end of a query value ("\u0026ticket\u003d", "\x26"), and
// so does a percent escape before the name ("%26"). A percent-encoded value
// (after an encoded "=", an encoded account) also ends at a character that
// encoders never leave as it is ("?", the escape of its string's quote), and
// at a raw "/" only when the encoded text around writes "/" as "%2F" (Python's
// quote and encodeURI leave it). A quote written as a \u escape counts with
// the backslashes of the depth it had before ("\\\u0022" is \" written by an
// HTML-safe writer). After "ZEL_TICKET_" the mask goes, in an encoded
// address, up to the parameter's end; in a plain account text, to the end of
// the text or of its JSON string.
//
// Takes time linear in the text, whatever it holds. The walk reads each
// character once and, at each index, a stretch bounded by what stands there
// (a name with its escapes and separator, or the run of backslashes, "25"
// pairs or spaces that belongs to it). A mask's range is read once more for
// the tickets inside it, and the walk goes on after it. The scans that look
// ahead for where a value, string, bracket or line ends keep what they found
// (an index inside a range already scanned costs nothing), and every
// character any scan reads is charged to a budget of 6 per character of the
// text (and 16 K): once it is spent, every scan answers "to the limit"
// (the end of the value's string or of the text) without reading, which
// masks more, never less. No input can make the scans read more. What the
// scans keep takes one 32-bit slot per character of the text at most.
std::string MaskSecrets(const std::string& text);
