// DuiLib's text markup, as far as what it shows.
#include <cwctype>

#include "internal.h"

namespace DuiLib::internal {
namespace {

// Strips whitespace from both ends; text made only of whitespace becomes empty.
std::wstring Trimmed(const std::wstring& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

ShownText ReadMarkup(const std::wstring& text) {
  // Escapes are checked before tags so that "<{>" shows a brace instead of opening a tag.
  static const struct {
    const wchar_t* escape;
    wchar_t shown;
  } kEscapes[] = {{L"<{>", L'{'}, {L"<}>", L'}'}, {L"{<}", L'<'}, {L"{>}", L'>'}};
  ShownText shown;
  // Starts with one line so that text before any new-line tag has somewhere to go.
  shown.lines.emplace_back();
  size_t i = 0;
  while (i < text.size()) {
    bool escaped = false;
    for (const auto& e : kEscapes) {
      // With fewer than three units left, compare only looks at what remains, so it never reads
      // past the end.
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
    // Either closer ends a tag of either opener, so "{b>" is a complete tag.
    const size_t end = text.find_first_of(L"}>", i + 1);
    const std::wstring tag = text.substr(i + 1, end == std::wstring::npos ? std::wstring::npos : end - i - 1);
    i = end == std::wstring::npos ? text.size() : end + 1;
    // An empty tag such as "{}" shows nothing.
    if (tag.empty()) continue;
    // The tag's first unit selects the kind, and the rest, trimmed, is its parameter: "{i pic.png
    // }" asks for "pic.png". Any tag beginning with n or p starts a new line.
    const std::wstring parameter = Trimmed(tag.substr(1));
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
