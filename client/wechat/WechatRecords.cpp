#include "wechat/WechatRecords.h"

#include <locale.h>
#include <wctype.h>

#include <string>

int32_t LocalIndexCounter::s_value = 1;

WechatMsg::WechatMsg() : localIndex(LocalIndexCounter::Next()) {}

namespace {

bool IsWideSpace(wchar_t unit) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return utf8 ? iswspace_l(unit, utf8) != 0 : iswspace(unit) != 0;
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

}  // namespace

bool IsSameMessageText(const CefString& first, const CefString& second) {
  return Normalise(first) == Normalise(second);
}
