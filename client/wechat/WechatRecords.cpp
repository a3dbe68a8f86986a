#include "wechat/WechatRecords.h"

#include <locale.h>
#include <wctype.h>

#include <string>

int32_t LocalIndexCounter::s_value = 1;

WechatMsg::WechatMsg() : localIndex(LocalIndexCounter::Next()) {}

namespace {

bool IsWideSpace(char16_t unit) {
  static const _locale_t utf8 = _create_locale(LC_CTYPE, ".UTF-8");
  return utf8 ? _iswspace_l(unit, utf8) != 0 : iswspace(unit) != 0;
}

std::u16string Normalise(const CefString& text) {
  std::u16string s = text.ToString16();
  size_t end = s.size();
  while (end > 0 && IsWideSpace(s[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && IsWideSpace(s[begin])) ++begin;
  std::u16string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i)
    if (s[i] != u'\r' && s[i] != u'\n') out.push_back(s[i]);
  return out;
}

bool IsHtmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; }

// The code point of an emoji element's class: the first token "emoji"
// followed by 1 to 6 hex digits that name a character; 0 when there is none.
char32_t EmojiOfClass(const std::u16string& classes) {
  static const std::u16string kPrefix = u"emoji";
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
      const char16_t c = classes[k];
      int digit = -1;
      if (c >= u'0' && c <= u'9')
        digit = c - u'0';
      else if (c >= u'a' && c <= u'f')
        digit = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F')
        digit = c - u'A' + 10;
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
size_t ReadStartTag(const std::u16string& in, size_t i, std::u16string* classes) {
  while (i < in.size()) {
    while (i < in.size() && IsHtmlSpace(in[i])) ++i;
    if (i >= in.size()) break;
    if (in[i] == u'>') return i + 1;
    if (in[i] == u'/') {
      ++i;
      continue;
    }
    const size_t name = i;
    while (i < in.size() && !IsHtmlSpace(in[i]) && in[i] != u'=' && in[i] != u'>' && in[i] != u'/') ++i;
    const std::u16string attribute = in.substr(name, i - name);
    while (i < in.size() && IsHtmlSpace(in[i])) ++i;
    if (i >= in.size() || in[i] != u'=') continue;
    ++i;
    while (i < in.size() && IsHtmlSpace(in[i])) ++i;
    size_t from = i;
    size_t to;
    if (i < in.size() && (in[i] == u'"' || in[i] == u'\'')) {
      from = i + 1;
      to = in.find(in[i], from);
      if (to == std::u16string::npos) return std::u16string::npos;
      i = to + 1;
    } else {
      while (i < in.size() && !IsHtmlSpace(in[i]) && in[i] != u'>') ++i;
      to = i;
    }
    if (attribute == u"class") *classes = in.substr(from, to - from);
  }
  return std::u16string::npos;
}

// At in[i] == '<': the length of an emoji element that starts there and its
// character; 0 when none starts there. A span counts with its end tag right
// after the start tag (the page empties them), an img alone.
size_t EmojiElementAt(const std::u16string& in, size_t i, char32_t* emoji) {
  static const std::u16string kSpan = u"<span";
  static const std::u16string kImg = u"<img";
  static const std::u16string kSpanEnd = u"</span>";
  size_t name = 0;
  if (in.compare(i, kSpan.size(), kSpan) == 0)
    name = kSpan.size();
  else if (in.compare(i, kImg.size(), kImg) == 0)
    name = kImg.size();
  if (name == 0 || i + name >= in.size() || !(IsHtmlSpace(in[i + name]) || in[i + name] == u'>')) return 0;
  std::u16string classes;
  size_t end = ReadStartTag(in, i + name, &classes);
  if (end == std::u16string::npos) return 0;
  *emoji = EmojiOfClass(classes);
  if (*emoji == 0) return 0;
  if (name == kSpan.size()) {
    if (in.compare(end, kSpanEnd.size(), kSpanEnd) != 0) return 0;
    end += kSpanEnd.size();
  }
  return end - i;
}

void AppendCodePoint(char32_t c, std::u16string* out) {
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
    return;
  }
  c -= 0x10000;
  out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
  out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

}  // namespace

CefString PageTextAsTyped(const CefString& text) {
  static const struct {
    std::u16string entity;
    char16_t character;
  } kEntities[] = {{u"&amp;", u'&'},  {u"&lt;", u'<'},   {u"&gt;", u'>'},
                   {u"&quot;", u'"'}, {u"&apos;", u'\''}, {u"&nbsp;", u'\u00a0'}};
  const std::u16string in = text.ToString16();
  if (in.find_first_of(u"&<") == std::u16string::npos) return text;
  std::u16string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    if (in[i] == u'<') {
      char32_t emoji = 0;
      if (const size_t length = EmojiElementAt(in, i, &emoji)) {
        AppendCodePoint(emoji, &out);
        i += length;
        continue;
      }
    } else if (in[i] == u'&') {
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
