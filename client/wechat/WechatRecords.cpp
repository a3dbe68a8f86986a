#include "wechat/WechatRecords.h"

#include <locale.h>
#include <wctype.h>

#include <string>

int32_t LocalIndexCounter::s_value = 1;

WechatMsg::WechatMsg() : localIndex(LocalIndexCounter::Next()) {}

namespace {

bool IsWideSpace(wchar_t unit) {
  static const _locale_t utf8 = _create_locale(LC_CTYPE, ".UTF-8");
  return utf8 ? _iswspace_l(unit, utf8) != 0 : iswspace(unit) != 0;
}

std::wstring Normalise(const CefString& text) {
  const std::wstring s = text.ToWString();
  size_t end = s.size();
  while (end > 0 && IsWideSpace(s[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && IsWideSpace(s[begin])) ++begin;
  std::wstring out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i)
    if (s[i] != L'\r' && s[i] != L'\n') out.push_back(s[i]);
  return out;
}

bool IsHtmlSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\f' || c == L'\r'; }

// The code point of an emoji element's class: the first token "emoji"
// followed by 1 to 6 hex digits that name a character; 0 when there is none.
char32_t EmojiOfClass(const std::wstring& classes) {
  static const std::wstring kPrefix = L"emoji";
  for (size_t i = 0; i < classes.size();) {
    while (i < classes.size() && IsHtmlSpace(classes[i])) ++i;
    size_t end = i;
    while (end < classes.size() && !IsHtmlSpace(classes[end])) ++end;
    const size_t begin = i;
    i = end;
    if (end - begin <= kPrefix.size() || end - begin > kPrefix.size() + 6 ||
        classes.compare(begin, kPrefix.size(), kPrefix) != 0)
      continue;
    char32_t value = 0;
    bool hex = true;
    for (size_t k = begin + kPrefix.size(); k < end && hex; ++k) {
      const wchar_t c = classes[k];
      int digit = -1;
      if (c >= L'0' && c <= L'9')
        digit = c - L'0';
      else if (c >= L'a' && c <= L'f')
        digit = c - L'a' + 10;
      else if (c >= L'A' && c <= L'F')
        digit = c - L'A' + 10;
      hex = digit >= 0;
      value = value * 16 + static_cast<char32_t>(hex ? digit : 0);
    }
    if (hex && value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) return value;
  }
  return 0;
}

// Reads the attributes of a start tag from in[i] up to and with its ">"
// (quoted values may hold ">"); the class value goes to classes. The index
// after the tag, or npos when the tag does not end.
size_t ReadStartTag(const std::wstring& in, size_t i, std::wstring* classes) {
  while (i < in.size()) {
    while (i < in.size() && IsHtmlSpace(in[i])) ++i;
    if (i >= in.size()) break;
    if (in[i] == L'>') return i + 1;
    if (in[i] == L'/') {
      ++i;
      continue;
    }
    const size_t name = i;
    while (i < in.size() && !IsHtmlSpace(in[i]) && in[i] != L'=' && in[i] != L'>' && in[i] != L'/') ++i;
    const std::wstring attribute = in.substr(name, i - name);
    while (i < in.size() && IsHtmlSpace(in[i])) ++i;
    if (i >= in.size() || in[i] != L'=') continue;
    ++i;
    while (i < in.size() && IsHtmlSpace(in[i])) ++i;
    size_t from = i;
    size_t to;
    if (i < in.size() && (in[i] == L'"' || in[i] == L'\'')) {
      from = i + 1;
      to = in.find(in[i], from);
      if (to == std::wstring::npos) return std::wstring::npos;
      i = to + 1;
    } else {
      while (i < in.size() && !IsHtmlSpace(in[i]) && in[i] != L'>') ++i;
      to = i;
    }
    if (attribute == L"class") *classes = in.substr(from, to - from);
  }
  return std::wstring::npos;
}

// At in[i] == '<': the length of an emoji element that starts there and its
// character; 0 when none starts there. A span counts with its end tag right
// after the start tag (the page empties them), an img alone.
size_t EmojiElementAt(const std::wstring& in, size_t i, char32_t* emoji) {
  static const std::wstring kSpan = L"<span";
  static const std::wstring kImg = L"<img";
  static const std::wstring kSpanEnd = L"</span>";
  size_t name = 0;
  if (in.compare(i, kSpan.size(), kSpan) == 0)
    name = kSpan.size();
  else if (in.compare(i, kImg.size(), kImg) == 0)
    name = kImg.size();
  if (name == 0 || i + name >= in.size() || !(IsHtmlSpace(in[i + name]) || in[i + name] == L'>')) return 0;
  std::wstring classes;
  size_t end = ReadStartTag(in, i + name, &classes);
  if (end == std::wstring::npos) return 0;
  *emoji = EmojiOfClass(classes);
  if (*emoji == 0) return 0;
  if (name == kSpan.size()) {
    if (in.compare(end, kSpanEnd.size(), kSpanEnd) != 0) return 0;
    end += kSpanEnd.size();
  }
  return end - i;
}

void AppendCodePoint(char32_t c, std::wstring* out) {
  if (sizeof(wchar_t) >= 4 || c < 0x10000) {
    out->push_back(static_cast<wchar_t>(c));
    return;
  }
  // UTF-16 wide text: a surrogate pair.
  c -= 0x10000;
  out->push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
  out->push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
}

}  // namespace

CefString PageTextAsTyped(const CefString& text) {
  static const struct {
    std::wstring entity;
    wchar_t character;
  } kEntities[] = {{L"&amp;", L'&'},  {L"&lt;", L'<'},   {L"&gt;", L'>'},
                   {L"&quot;", L'"'}, {L"&apos;", L'\''}, {L"&nbsp;", L'\u00a0'}};
  const std::wstring in = text.ToWString();
  if (in.find_first_of(L"&<") == std::wstring::npos) return text;
  std::wstring out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    if (in[i] == L'<') {
      char32_t emoji = 0;
      if (const size_t length = EmojiElementAt(in, i, &emoji)) {
        AppendCodePoint(emoji, &out);
        i += length;
        continue;
      }
    } else if (in[i] == L'&') {
      bool decoded = false;
      for (const auto& e : kEntities) {
        if (in.compare(i, e.entity.size(), e.entity) != 0) continue;
        out.push_back(e.character);
        i += e.entity.size();
        decoded = true;
        break;
      }
      if (decoded) continue;
    }
    out.push_back(in[i++]);
  }
  return out;
}

bool IsSameMessageText(const CefString& first, const CefString& second) {
  return Normalise(first) == Normalise(second);
}
