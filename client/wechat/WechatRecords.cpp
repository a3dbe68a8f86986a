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

}  // namespace

bool IsSameMessageText(const CefString& first, const CefString& second) {
  return Normalise(first) == Normalise(second);
}
