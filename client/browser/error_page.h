// Pieces of the pages that replace a frame whose load failed or whose
// certificate was refused: error and certificate-status names, times, Base64
// cells and data addresses.
#pragma once

#include <string>

#include "include/cef_values.h"
#include "include/internal/cef_time.h"

namespace client {

// The network error's name, "UNKNOWN" for a code outside the list.
std::string NetErrorName(int code);
// Each set status bit's name followed by "<br/>"; "&nbsp;" when none is set.
std::string CertStatusToHtml(int bits);
// "March 5, 2019 07:04:09"; "Unspecified" for an unset time.
std::string FormatCertificateTime(const CefTime& time);
// The bytes in Base64; "&nbsp;" without a value.
std::string BytesToBase64Cell(CefRefPtr<CefBinaryValue> value);
// "data:<mime>;base64,<data in Base64, percent-encoded>".
std::string MakeDataUri(const std::string& data, const std::string& mime_type);
// Replaces every occurrence, searching on behind each replacement; an empty
// search text leaves the text as it is.
std::string ReplaceAllInText(std::string text, const std::string& search, const std::string& replacement);
// & < > " ' as character references.
std::string HtmlEscape(const std::string& text);
// RFC 4648 Base64 with padding, no line breaks.
std::string Base64Encode(const std::string& bytes);

}  // namespace client
