// Text of the CEF stand-in: UTF-16 code units, converted to and from UTF-8
// (std::string, const char*) and wide text (wchar_t is 32-bit here).
// A CefString made from a cef_string_t* writes through to that record, as the
// platform's settings idiom CefString(&settings.locale) = "zh-CN" expects.
// The platform's UTF-16 type differs between systems (std::wstring on
// Windows), so the client sees none of it: no constructor from UTF-16 text,
// no ToString16, FromString16 or c_str. Text goes in and out as UTF-8 or wide
// text; length() counts UTF-16 units. Like the platform's, a CefString is
// copied (never moved from), compares only with a CefString on the left and
// cannot be written to a stream: logs take ToString().
#pragma once

#include <string>

// Text field of the platform's plain records (settings and the like).
typedef struct _cef_string_t {
  std::u16string str;
} cef_string_t;

namespace cef_internal {
struct StringUnits;
}

class CefString {
 public:
  CefString() = default;
  CefString(const CefString& other) : own_(other.data()) {}
  CefString(const std::string& utf8);    // NOLINT: implicit like the platform's
  CefString(const char* utf8);           // NOLINT
  CefString(const std::wstring& wide);   // NOLINT
  CefString(const wchar_t* wide);        // NOLINT
  // Refers to the record's text: reads and writes go there.
  CefString(cef_string_t* ref) : ref_(ref) {}  // NOLINT

  // Assignment writes into the referred record when there is one.
  CefString& operator=(const CefString& other);

  size_t length() const { return data().length(); }
  size_t size() const { return data().size(); }
  bool empty() const { return data().empty(); }
  void clear() { data().clear(); }
  int compare(const CefString& other) const { return data().compare(other.data()); }

  std::string ToString() const;
  std::wstring ToWString() const;
  operator std::string() const { return ToString(); }
  operator std::wstring() const { return ToWString(); }

  void FromString(const std::string& utf8);
  void FromWString(const std::wstring& wide);
  // Takes 7-bit text as is.
  void FromASCII(const char* ascii);

  bool operator==(const CefString& other) const { return data() == other.data(); }
  bool operator!=(const CefString& other) const { return data() != other.data(); }
  bool operator<(const CefString& other) const { return data() < other.data(); }
  bool operator<=(const CefString& other) const { return data() <= other.data(); }
  bool operator>(const CefString& other) const { return data() > other.data(); }
  bool operator>=(const CefString& other) const { return data() >= other.data(); }

 private:
  friend struct cef_internal::StringUnits;

  const std::u16string& data() const { return ref_ ? ref_->str : own_; }
  std::u16string& data() { return ref_ ? ref_->str : own_; }

  std::u16string own_;
  cef_string_t* ref_ = nullptr;
};

