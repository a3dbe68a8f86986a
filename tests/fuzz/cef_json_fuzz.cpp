// The CEF JSON reader: whatever text it accepts, written and read again, gives
// an equal value; nothing it is given crashes it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "include/cef_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (cef_json_parser_options_t options : {JSON_PARSER_RFC, JSON_PARSER_ALLOW_TRAILING_COMMAS}) {
    CefRefPtr<CefValue> value = CefParseJSON(CefString(text), options);
    if (!value) continue;
    const CefString written = CefWriteJSON(value, JSON_WRITER_DEFAULT);
    CefRefPtr<CefValue> again = CefParseJSON(written, JSON_PARSER_RFC);
    if (!again || !again->IsEqual(value)) {
      std::fprintf(stderr, "accepted text does not read back equal after writing: %s\n", written.ToString().c_str());
      std::abort();
    }
  }
  return 0;
}
