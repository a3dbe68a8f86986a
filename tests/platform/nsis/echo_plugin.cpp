// A plug-in for the installer driver's own test: "Echo" pops the top entry
// and pushes it back followed by $INSTDIR and the string size.
#include <string>

#include "nsis_plugin.h"

namespace {

void PushText(nsis::stack_t** top, int string_size, const std::u16string& text) {
  auto* entry = static_cast<nsis::stack_t*>(GlobalAlloc(GPTR, sizeof(nsis::stack_t) + string_size * sizeof(char16_t)));
  text.copy(entry->text, static_cast<size_t>(string_size - 1));
  entry->next = *top;
  *top = entry;
}

}  // namespace

NSIS_PLUGIN_EXPORT void Echo(HWND, int string_size, char16_t* variables, nsis::stack_t** stacktop,
                             nsis::extra_parameters*) {
  if (!stacktop || !*stacktop) return;
  nsis::stack_t* popped = *stacktop;
  *stacktop = popped->next;
  const std::u16string text(popped->text);
  GlobalFree(popped);
  PushText(stacktop, string_size, text);
  PushText(stacktop, string_size, variables + nsis::INST_INSTDIR * string_size);
  const std::string size = std::to_string(string_size);
  PushText(stacktop, string_size, std::u16string(size.begin(), size.end()));
}
