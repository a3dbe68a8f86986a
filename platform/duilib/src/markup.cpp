// DuiLib's text markup, as far as what it shows.
#include <cwctype>

#include "internal.h"

namespace DuiLib::internal {
namespace {

CDuiString Trimmed(const CDuiString& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

ShownText ReadMarkup(const CDuiString& text) {
  static const struct {
    const wchar_t* escape;
    wchar_t shown;
  } kEscapes[] = {{L"<{>", L'{'}, {L"<}>", L'}'}, {L"{<}", L'<'}, {L"{>}", L'>'}};
  ShownText shown;
  shown.lines.emplace_back();
  size_t i = 0;
  while (i < text.size()) {
    bool escaped = false;
    for (const auto& e : kEscapes) {
      if (text.compare(i, 3, e.escape) == 0) {
        shown.lines.back() += e.shown;
        i += 3;
        escaped = true;
        break;
      }
    }
    if (escaped) continue;
    const wchar_t c = text[i];
    if (c != L'{' && c != L'<') {
      shown.lines.back() += c;
      ++i;
      continue;
    }
    const size_t end = text.find_first_of(L"}>", i + 1);
    const CDuiString tag = text.substr(i + 1, end == CDuiString::npos ? CDuiString::npos : end - i - 1);
    i = end == CDuiString::npos ? text.size() : end + 1;
    if (tag.empty()) continue;
    const CDuiString parameter = Trimmed(tag.substr(1));
    switch (tag[0]) {
      case L'n':
      case L'p':
        shown.lines.emplace_back();
        break;
      case L'i':
        if (!parameter.empty()) shown.images.push_back(parameter);
        break;
      case L'a':
        shown.links.push_back(parameter);
        break;
      default:
        break;  // styles, spacing, closing forms
    }
  }
  return shown;
}

}  // namespace DuiLib::internal
