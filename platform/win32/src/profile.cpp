/*
 * Reads and writes INI-style profile files for GetPrivateProfileStringW and
 * WritePrivateProfileStringW. Load picks the encoding from a byte-order mark (UTF-16LE, UTF-8 with
 * a mark, or plain UTF-8), decodes the text and splits it into lines without line ends. Save
 * writes the lines back in the same encoding with CRLF endings through an atomic replace.
 * FindSection and FindKey find the first section and key that match without regard to case, and
 * the writer edits the line vector in place. One process-wide mutex serializes every write from
 * load through save; reads take no lock.
 */
#include "win32/profile.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

namespace {

using win32::internal::EqualsNoCase;

// The encoding is kept with the lines, so Save writes a file back the way it was read.
enum class Encoding { kUtf8, kUtf8Bom, kUtf16 };

struct Profile {
  Encoding encoding = Encoding::kUtf8;
  std::vector<std::wstring> lines;
};

std::wstring DecodeUtf16(const std::string& bytes, size_t start) {
  std::wstring out;
  // A trailing odd byte is dropped.
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    uint32_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    // A valid surrogate pair becomes one code point stored in a single wchar_t: D83D followed by
    // DE00 gives 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const uint32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        // A high surrogate not followed by a low one becomes U+FFFD, and the next unit is decoded
        // on its own in the next pass.
        unit = 0xFFFD;
      }
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      unit = 0xFFFD;
    }
    out.push_back(static_cast<wchar_t>(unit));
  }
  return out;
}

std::string EncodeUtf16(const std::wstring& text) {
  // The FF FE mark is written first, so Load recognizes the saved file as UTF-16.
  std::string out = "\xFF\xFE";
  const auto put = [&out](uint32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  };
  for (wchar_t ch : text) {
    auto c = static_cast<uint32_t>(ch);
    // Lone surrogates and values above 0x10FFFF are replaced by U+FFFD.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c >= 0x10000) {
      // Code points above 0xFFFF are split into a pair: 0x1F600 gives D83D then DE00.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}

// False with the last error set when the file cannot be read.
bool Load(const std::string& path, Profile* profile) {
  std::string bytes;
  const DWORD error = win32::internal::ReadWholeFile(path, &bytes);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return false;
  }
  std::wstring text;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    profile->encoding = Encoding::kUtf16;
    text = DecodeUtf16(bytes, 2);
  } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    profile->encoding = Encoding::kUtf8Bom;
    text = win32::internal::FromUtf8(bytes.substr(3));
  } else {
    text = win32::internal::FromUtf8(bytes);
  }
  size_t start = 0;
  // A final newline does not produce an extra empty line, and an empty file gives no lines at all.
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    // The CR is removed so that files with LF and CRLF endings split the same way.
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    profile->lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

DWORD Save(const std::string& path, const Profile& profile) {
  std::wstring text;
  // Every line is written with CRLF, so a file with LF endings comes back with CRLF after a save.
  for (const auto& line : profile.lines) text += line + L"\r\n";
  std::string bytes;
  switch (profile.encoding) {
    case Encoding::kUtf16:
      bytes = EncodeUtf16(text);
      break;
    case Encoding::kUtf8Bom:
      bytes = "\xEF\xBB\xBF" + win32::internal::ToUtf8(text);
      break;
    case Encoding::kUtf8:
      bytes = win32::internal::ToUtf8(text);
      break;
  }
  return win32::internal::ReplaceFileAtomically(path, bytes);
}

std::wstring Trim(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return L"";
  // Only spaces and tabs are trimmed.
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// The section name of a "[name]" line.
bool SectionOf(const std::wstring& line, std::wstring* name) {
  const std::wstring t = Trim(line);
  if (t.empty() || t[0] != L'[') return false;
  *name = Trim(t.substr(1, t.find(L']') == std::wstring::npos ? std::wstring::npos : t.find(L']') - 1));
  return true;
}

// The key and value of a "key=value" line; comments have none.
bool EntryOf(const std::wstring& line, std::wstring* key, std::wstring* value) {
  const std::wstring t = Trim(line);
  const size_t eq = t.find(L'=');
  // Lines starting with ';' are comments, and lines without '=' have no entry.
  if (t.empty() || t[0] == L';' || eq == std::wstring::npos) return false;
  *key = Trim(t.substr(0, eq));
  std::wstring v = Trim(t.substr(eq + 1));
  // One pair of matching quotes around the value is removed: "'a b'" gives a b. Mismatched quotes
  // are kept.
  if (v.size() >= 2 && (v[0] == L'"' || v[0] == L'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  *value = v;
  return true;
}

// Lines [begin, end) of the first section with that name: begin is its header.
bool FindSection(const Profile& profile, const std::wstring& section, size_t* begin, size_t* end) {
  std::wstring name;
  for (size_t i = 0; i < profile.lines.size(); ++i) {
    // Only the first section with a matching name is used; later sections with the same name are
    // never found.
    if (!SectionOf(profile.lines[i], &name) || !EqualsNoCase(name, section)) continue;
    size_t j = i + 1;
    while (j < profile.lines.size() && !SectionOf(profile.lines[j], &name)) ++j;
    *begin = i;
    *end = j;
    return true;
  }
  return false;
}

bool FindKey(const Profile& profile, size_t begin, size_t end, const std::wstring& key, size_t* line,
             std::wstring* value) {
  std::wstring k;
  // The search starts after begin, because begin is the section's header line.
  for (size_t i = begin + 1; i < end; ++i) {
    if (EntryOf(profile.lines[i], &k, value) && EqualsNoCase(k, key)) {
      *line = i;
      return true;
    }
  }
  return false;
}

std::mutex& WriteMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, LPWSTR out, DWORD size,
                               LPCWSTR path) {
  if (section == nullptr || key == nullptr || path == nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // A null buffer or a size of zero returns 0 without setting any error.
  if (out == nullptr || size == 0) return 0;
  std::wstring result = default_value ? default_value : L"";
  // Trailing spaces are removed from the default value only, not from values found in the file.
  result.erase(result.find_last_not_of(L' ') + 1);
  Profile profile;
  size_t begin = 0, end = 0, line = 0;
  std::wstring value;
  // When the file cannot be read, the default is returned and the error set by Load remains.
  if (Load(win32::internal::ToUtf8(path), &profile)) {
    if (FindSection(profile, section, &begin, &end) && FindKey(profile, begin, end, key, &line, &value)) {
      result = value;
      SetLastError(ERROR_SUCCESS);
    } else {
      SetLastError(ERROR_FILE_NOT_FOUND);
    }
  }
  // The result is truncated to size-1 characters, and the count copied is returned.
  const size_t copied = std::min<size_t>(result.size(), size - 1);
  std::copy_n(result.begin(), copied, out);
  out[copied] = 0;
  return static_cast<DWORD>(copied);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR path) {
  if (section == nullptr || path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string file = win32::internal::ToUtf8(path);
  // The whole read, edit and write runs under this lock, so two writers in this process do not
  // lose each other's changes.
  std::lock_guard<std::mutex> lock(WriteMutex());
  Profile profile;
  // A missing file counts as an empty profile, so the first write creates it.
  if (!Load(file, &profile) && GetLastError() != ERROR_FILE_NOT_FOUND) return FALSE;

  size_t begin = 0, end = 0, line = 0;
  std::wstring old;
  const bool has_section = FindSection(profile, section, &begin, &end);
  const bool has_key = has_section && key && FindKey(profile, begin, end, key, &line, &old);
  auto& lines = profile.lines;
  if (key == nullptr) {
    // Deleting a section that does not exist succeeds without writing the file.
    if (!has_section) return TRUE;
    // Removes the header and every line up to the next section, comments and blank lines included.
    lines.erase(lines.begin() + static_cast<long>(begin), lines.begin() + static_cast<long>(end));
  } else if (value == nullptr) {
    if (!has_key) return TRUE;
    // A null value deletes only the key's line.
    lines.erase(lines.begin() + static_cast<long>(line));
  } else {
    // The entry is written as key=value, with no spaces and no quotes.
    const std::wstring entry = std::wstring(key) + L"=" + value;
    if (has_key) {
      // The line is replaced in place, so any old spacing or quotes on it are lost.
      lines[line] = entry;
    } else if (has_section) {
      // After the section's last non-blank line.
      size_t at = end;
      while (at > begin + 1 && Trim(lines[at - 1]).empty()) --at;
      // The entry goes before any trailing blank lines, so a blank line before the next section
      // stays where it was.
      lines.insert(lines.begin() + static_cast<long>(at), entry);
    } else {
      // A new section is added at the end of the file.
      lines.push_back(L"[" + std::wstring(section) + L"]");
      lines.push_back(entry);
    }
  }
  // The file is rewritten in its loaded encoding; a newly created file is plain UTF-8.
  const DWORD error = Save(file, profile);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}
