// The Windows C runtime's calls that the C library lacks, on top of it.
#include <errno.h>
#include <locale.h>
#include <time.h>
#include <wctype.h>

#include <cctype>
#include <string>

// A _locale_t points to this wrapper around the C library locale. _create_locale allocates it and
// _free_locale releases both the wrapper and the locale.
struct __crt_locale_pointers {
  locale_t locale;
};

namespace {

constexpr time_t kLastMkgmtime = 32535215999;  // 3000-12-31 23:59:59 UTC

// Marks every field of a given result as -1 and reports EINVAL.
errno_t Invalid(struct tm* result) {
  if (result) {
    for (int* field : {&result->tm_sec, &result->tm_min, &result->tm_hour, &result->tm_mday, &result->tm_mon,
                       &result->tm_year, &result->tm_wday, &result->tm_yday, &result->tm_isdst})
      *field = -1;
  }
  return EINVAL;
}

// Rejects a null pointer, negative times and times beyond _MAX__TIME64_T.
bool ValidTime(const time_t* time) { return time && *time >= 0 && *time <= _MAX__TIME64_T; }

int CategoryMask(int category) {
  switch (category) {
    case LC_ALL: return LC_ALL_MASK;
    case LC_COLLATE: return LC_COLLATE_MASK;
    case LC_CTYPE: return LC_CTYPE_MASK;
    case LC_MONETARY: return LC_MONETARY_MASK;
    case LC_NUMERIC: return LC_NUMERIC_MASK;
    case LC_TIME: return LC_TIME_MASK;
    default: return 0;
  }
}

bool IsUtf8CodePage(const std::string& code_page) {
  std::string folded;
  for (char c : code_page) folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return folded == "utf8" || folded == "utf-8";
}

// The C library's name of a Windows locale name; empty when there is none.
std::string LibraryName(const std::string& name) {
  if (name == "C") return "C";
  const size_t dot = name.find('.');
  const std::string language = name.substr(0, dot);
  if (dot != std::string::npos && !IsUtf8CodePage(name.substr(dot + 1))) return std::string();
  // A name that is only a code page, such as ".UTF-8", gives "C.UTF-8". A name with neither
  // language nor dot gives an empty string.
  if (language.empty()) return dot == std::string::npos ? std::string() : "C.UTF-8";
  // Example: "en-US" becomes "en_US.UTF-8", and "en-US.1252" has already returned empty at the
  // code-page check.
  std::string library = language;
  for (char& c : library)
    if (c == '-') c = '_';
  return library + ".UTF-8";
}

}  // namespace

extern "C" {

time_t _mkgmtime(struct tm* time) {
  if (!time) return -1;
  // timegm normalises a copy. The caller's struct is overwritten only when the result is in range,
  // so a failure leaves it unchanged.
  struct tm normalised = *time;
  const time_t seconds = timegm(&normalised);
  if (seconds < 0 || seconds > kLastMkgmtime) return -1;
  *time = normalised;
  return seconds;
}

errno_t gmtime_s(struct tm* result, const time_t* time) {
  if (!result || !ValidTime(time)) return Invalid(result);
  return gmtime_r(time, result) ? 0 : Invalid(result);
}

errno_t localtime_s(struct tm* result, const time_t* time) {
  if (!result || !ValidTime(time)) return Invalid(result);
  return localtime_r(time, result) ? 0 : Invalid(result);
}

_locale_t _create_locale(int category, const char* locale) {
  const int mask = CategoryMask(category);
  // An unknown category or a null name gives null.
  if (!mask || !locale) return nullptr;
  const std::string name = LibraryName(locale);
  if (name.empty()) return nullptr;
  const locale_t made = newlocale(mask, name.c_str(), static_cast<locale_t>(nullptr));
  if (!made) return nullptr;
  return new __crt_locale_pointers{made};
}

void _free_locale(_locale_t locale) {
  if (!locale) return;
  freelocale(locale->locale);
  delete locale;
}

// A null locale falls back to the current global locale.
int _iswspace_l(wint_t c, _locale_t locale) { return locale ? iswspace_l(c, locale->locale) : iswspace(c); }

}  // extern "C"
