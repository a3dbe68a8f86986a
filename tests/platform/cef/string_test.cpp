// CefString declares what the platform's string declares and no more, so a
// client source that builds here builds against the platform's headers.
// Everything a client source sees is included: no header may add a way in.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "include/cef_app.h"
#include "include/cef_values.h"
#include "include/internal/cef_string.h"

namespace {

template <typename T, typename = void>
struct Streams : std::false_type {};
template <typename T>
struct Streams<T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type {};

template <typename A, typename B, typename = void>
struct EqualityBuilds : std::false_type {};
template <typename A, typename B>
struct EqualityBuilds<A, B, std::void_t<decltype(std::declval<const A&>() == std::declval<const B&>())>>
    : std::true_type {};

template <typename A, typename B, typename = void>
struct OrderBuilds : std::false_type {};
template <typename A, typename B>
struct OrderBuilds<A, B, std::void_t<decltype(std::declval<const A&>() < std::declval<const B&>())>>
    : std::true_type {};

// No stream operator: a log record writes ToString().
static_assert(Streams<std::string>::value && !Streams<CefString>::value);

// The comparison operators are members: the left side must be a CefString,
// the right side may be anything a CefString is made from.
static_assert(EqualityBuilds<CefString, CefString>::value && EqualityBuilds<CefString, std::string>::value &&
              EqualityBuilds<CefString, const char*>::value && EqualityBuilds<CefString, std::wstring>::value);
static_assert(!EqualityBuilds<std::string, CefString>::value && !EqualityBuilds<const char*, CefString>::value &&
              !EqualityBuilds<std::wstring, CefString>::value && !EqualityBuilds<const wchar_t*, CefString>::value);
static_assert(OrderBuilds<CefString, std::string>::value && !OrderBuilds<std::string, CefString>::value);

// Text goes into and out of a CefString as UTF-8 or wide text. The
// platform's UTF-16 type is std::wstring on Windows, so the program has no
// UTF-16 way in or out that would not build there.
template <typename T, typename = void>
struct ReadsUtf16 : std::false_type {};
template <typename T>
struct ReadsUtf16<T, std::void_t<decltype(std::declval<const T&>().ToString16())>> : std::true_type {};
template <typename T, typename = void>
struct ReadsUnitPointer : std::false_type {};
template <typename T>
struct ReadsUnitPointer<T, std::void_t<decltype(std::declval<const T&>().c_str())>> : std::true_type {};
static_assert(!std::is_constructible_v<CefString, std::u16string>);
static_assert(!std::is_constructible_v<CefString, const char16_t*>);
static_assert(!std::is_assignable_v<CefString&, std::u16string>);
static_assert(!ReadsUtf16<CefString>::value && !ReadsUnitPointer<CefString>::value);
static_assert(std::is_constructible_v<CefString, std::string> && std::is_constructible_v<CefString, const char*> &&
              std::is_constructible_v<CefString, std::wstring> && std::is_constructible_v<CefString, const wchar_t*>);

// The platform's string has no move operations: a "moved" string is copied
// and keeps its text, also when it refers to a record.
TEST(CefStringTest, AStringMovedFromKeepsItsText) {
  CefString from("\xE7\xA5\xA8 text");
  const CefString to(std::move(from));
  EXPECT_EQ("\xE7\xA5\xA8 text", from.ToString());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ("\xE7\xA5\xA8 text", to.ToString());

  cef_string_t record;
  CefString field(&record);
  CefString source("zh-CN");
  field = std::move(source);
  CefString assigned;
  assigned = std::move(source);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ("zh-CN", CefString(&record).ToString());
  EXPECT_EQ("zh-CN", assigned.ToString());
  EXPECT_EQ("zh-CN", source.ToString());  // NOLINT(bugprone-use-after-move)
}

}  // namespace
