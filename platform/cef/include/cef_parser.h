// JSON reading and writing of the CEF stand-in.
#pragma once

#include "include/cef_values.h"

// Parses JSON text; null when the text is not valid JSON under the options.
// Numbers without fraction or exponent that fit 32 bits become ints, all
// other numbers doubles. Any value may be the root.
CefRefPtr<CefValue> CefParseJSON(const CefString& json_string, cef_json_parser_options_t options);

// Writes compact JSON with dictionary keys in sorted order; "<" is written as
// \u003C and a whole double keeps ".0". A binary value anywhere makes the
// write fail with an empty text.
CefString CefWriteJSON(CefRefPtr<CefValue> node, cef_json_writer_options_t options);
