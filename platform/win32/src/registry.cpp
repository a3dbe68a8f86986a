/*
 * Emulates the current-user registry on top of one per-user text file. Each exported call builds a
 * Session, which takes the process-wide mutex and an exclusive flock on a sibling ".lock" file,
 * loads the whole hive into a map keyed by lower-cased path, and writes it back only when the call
 * changed something. Handles are integers drawn from the shared State; each maps to a stored path
 * plus the access granted when it was opened, so handles survive reloads. Keys and value names
 * match case-insensitively for ASCII only, while the first spelling seen is kept for saving and
 * for new handles.
 */
#include "win32/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <vector>

#include "internal.h"
#include "win32/registry_file.h"

namespace {

using win32::internal::LowerAscii;

// One stored value; name keeps the caller's spelling, while the map holding it is keyed by the
// lower-cased form.
struct Value {
  std::wstring name;
  DWORD type = REG_NONE;
  std::string data;
};

// path keeps the first spelling added, e.g. "Software" even when later reached as "SOFTWARE".
struct Key {
  std::wstring path;
  std::map<std::wstring, Value> values;  // by lower-case name
};

using Hive = std::map<std::wstring, Key>;  // by lower-case path; "" is the root

// A handle records a path rather than a Key pointer, because every Session reloads the hive and
// pointers from an earlier load would dangle.
struct OpenKey {
  std::wstring path;
  REGSAM access;
};

// Process-wide state shared by all sessions; its mutex also guards file_override and the handle
// table.
struct State {
  std::mutex mutex;
  std::string file_override;
  std::map<uintptr_t, OpenKey> open;
  // The next handle value; it only grows by 4 per open, so closed handle values are never handed
  // out again.
  uintptr_t next = 0x2000;
};

State& GetState() {
  // A function-local static, so it is built once, on first use, even when first reached from
  // several threads.
  static State state;
  return state;
}

// XDG_CONFIG_HOME counts only when absolute: "/cfg" gives "/cfg/win32-registry/current-user". With
// HOME unset as well, the path starts at "/.config".
std::string HiveFile(const State& state) {
  if (!state.file_override.empty()) return state.file_override;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/win32-registry/current-user";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/win32-registry/current-user";
}

// Percent-encodes only the bytes that would break the tab- and line-separated format, so "a\tb"
// becomes "a%09b"; Unescape reverses it.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", static_cast<unsigned char>(c));
      out += buffer;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' is decoded only when two characters follow it; a '%' near the end of the text is
    // copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Empty fields are kept, and a line without tabs yields one field: "K\t" splits into {"K", ""}.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

Key& AddKey(Hive& hive, const std::wstring& path) {
  // Inserts under the lower-cased path or finds the existing key; only a new key takes the given
  // spelling.
  Key& key = hive[LowerAscii(path)];
  if (key.path.empty()) key.path = path;
  return key;
}

// Lines "K<TAB>path" and "V<TAB>path<TAB>name<TAB>type<TAB>hex data".
Hive Load(const std::string& file) {
  Hive hive;
  // The root is added first, so it exists even when the file is missing or unreadable.
  AddKey(hive, L"");
  std::string text;
  if (win32::internal::ReadWholeFile(file, &text) != ERROR_SUCCESS) return hive;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const auto fields = SplitTabs(text.substr(start, end - start));
    start = end + 1;
    // Lines with fewer than two fields, such as blank ones, are skipped.
    if (fields.size() < 2) continue;
    // Every line, "K" or "V", creates its key, so a value line alone is enough to bring its key
    // back. Parent keys are not implied.
    Key& key = AddKey(hive, win32::internal::FromUtf8(Unescape(fields[1])));
    // Only a "V" line with exactly five fields yields a value; any other line has already created
    // its key.
    if (fields[0] != "V" || fields.size() != 5) continue;
    Value value;
    value.name = win32::internal::FromUtf8(Unescape(fields[2]));
    value.type = static_cast<DWORD>(std::strtoul(fields[3].c_str(), nullptr, 10));
    // Hex digits are read in pairs and a trailing odd digit is dropped: "0a0" gives the single
    // byte 0x0a.
    for (size_t i = 0; i + 1 < fields[4].size(); i += 2) {
      value.data += static_cast<char>(std::strtol(fields[4].substr(i, 2).c_str(), nullptr, 16));
    }
    // A later line with the same lower-cased name replaces the earlier one.
    key.values[LowerAscii(value.name)] = value;
  }
  return hive;
}

DWORD Save(const std::string& file, const Hive& hive) {
  std::string text;
  // The map is ordered by lower-cased path, so the file lists keys sorted that way. The root's
  // values are written with an empty path field.
  for (const auto& [lower, key] : hive) {
    const std::string path = Escape(win32::internal::ToUtf8(key.path));
    // The root always exists; only its values are written.
    if (!lower.empty()) text += "K\t" + path + "\n";
    for (const auto& [name, value] : key.values) {
      text += "V\t" + path + "\t" + Escape(win32::internal::ToUtf8(value.name)) + "\t" + std::to_string(value.type) + "\t";
      for (unsigned char c : value.data) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", c);
        text += hex;
      }
      text += "\n";
    }
  }
  return win32::internal::ReplaceFileAtomically(file, text);
}

// Splits on backslashes and drops empty parts, so "\\A\\\\B\\" gives {"A", "B"}. A null or empty
// sub_key gives no parts, which means the base key itself.
std::vector<std::wstring> Components(LPCWSTR sub_key) {
  std::vector<std::wstring> parts;
  std::wstring part;
  for (const wchar_t* p = sub_key ? sub_key : L""; *p; ++p) {
    if (*p == L'\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += *p;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The root has an empty path, so its children carry no leading separator.
std::wstring Child(const std::wstring& base, const std::wstring& name) { return base.empty() ? name : base + L"\\" + name; }

// One call's view of the hive: the in-process lock, the cross-process lock
// file, the hive as stored; saved again when changed.
class Session {
 public:
  // Members initialize in declaration order: state_, then lock_, then file_. The hive file name is
  // therefore read while the mutex is held.
  Session() : state_(GetState()), lock_(state_.mutex), file_(HiveFile(state_)) {
    // The configuration folder and the hive's own folder.
    const std::string folder = win32::internal::ParentOf(file_);
    ::mkdir(win32::internal::ParentOf(folder).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    // The lock lives in a separate file so the hive itself can be replaced while it is locked. If
    // the open fails, the session runs with only the in-process mutex.
    lock_fd_ = ::open((file_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX);
    // Loading happens after both locks are held, so each call works on a snapshot no other locked
    // writer can change underneath it.
    hive_ = Load(file_);
  }
  ~Session() {
    // Closing the descriptor drops the flock; the mutex is released after this, when lock_ is
    // destroyed.
    if (lock_fd_ >= 0) ::close(lock_fd_);
  }
  State& state() { return state_; }
  Hive& hive() { return hive_; }
  // Callers commit only after a change, so a session that returns early writes nothing.
  LSTATUS Commit() { return Save(file_, hive_); }

  // The path of an open or predefined key; false for an unknown handle.
  bool PathOf(HKEY handle, std::wstring* path, REGSAM* access) {
    // HKEY_CURRENT_USER is the only predefined key accepted. It stands for the root with full
    // access; other predefined keys fall through to the table and come back unknown.
    if (handle == HKEY_CURRENT_USER) {
      *path = L"";
      *access = KEY_ALL_ACCESS;
      return true;
    }
    auto it = state_.open.find(reinterpret_cast<uintptr_t>(handle));
    if (it == state_.open.end()) return false;
    *path = it->second.path;
    *access = it->second.access;
    return true;
  }

  // Handles are not shared between opens: opening the same key twice gives two handles, each valid
  // until RegCloseKey.
  HKEY Open(const std::wstring& path, REGSAM access) {
    const uintptr_t value = state_.next;
    state_.next += 4;
    state_.open[value] = OpenKey{path, access};
    return reinterpret_cast<HKEY>(value);
  }

  // The existing key that sub_key names below key.
  LSTATUS Resolve(HKEY key, LPCWSTR sub_key, Key** found, REGSAM* access) {
    std::wstring path;
    // access reports the base handle's rights; whether they are checked is left to the caller.
    if (!PathOf(key, &path, access)) return ERROR_INVALID_HANDLE;
    // For example, a handle on "Software" with sub_key "Acme\\Tool" gives "Software\\Acme\\Tool".
    // Only this final path is looked up.
    for (const auto& part : Components(sub_key)) path = Child(path, part);
    *found = Find(path);
    return *found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  }

  // The key an open handle stands for, when the handle has the access needed.
  LSTATUS Opened(HKEY key, REGSAM needed, Key** found) {
    std::wstring path;
    REGSAM access;
    if (!PathOf(key, &path, &access)) return ERROR_INVALID_HANDLE;
    // Holding any one of the needed bits is enough.
    if (!(access & needed)) return ERROR_ACCESS_DENIED;
    *found = Find(path);
    // The handle is known but its key is not in the freshly loaded hive.
    return *found ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  }

  // The pointer is valid only while this session and its hive live.
  Key* Find(const std::wstring& path) {
    auto it = hive_.find(LowerAscii(path));
    return it == hive_.end() ? nullptr : &it->second;
  }

 private:
  State& state_;
  std::lock_guard<std::mutex> lock_;
  std::string file_;
  int lock_fd_ = -1;
  Hive hive_;
};

// Copies data out under the usual size rules.
LSTATUS Deliver(const std::string& data, LPBYTE out, LPDWORD size) {
  // A null buffer is a size query: e.g. 12 stored bytes set *size to 12.
  if (out == nullptr) {
    if (size) *size = static_cast<DWORD>(data.size());
    return ERROR_SUCCESS;
  }
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  const DWORD available = *size;
  *size = static_cast<DWORD>(data.size());
  // With 12 bytes and *size of 8, *size becomes 12 and nothing is copied.
  if (available < data.size()) return ERROR_MORE_DATA;
  std::memcpy(out, data.data(), data.size());
  return ERROR_SUCCESS;
}

// %NAME% from the environment; unknown names stay as written.
std::wstring Expand(const std::wstring& text) {
  std::wstring out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(L'%', i);
    const size_t close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
    if (close == std::wstring::npos) break;
    out += text.substr(i, open - i);
    const char* value = std::getenv(win32::internal::ToUtf8(text.substr(open + 1, close - open - 1)).c_str());
    if (value) {
      out += win32::internal::FromUtf8(value);
      i = close + 1;
    } else {
      out += L'%';
      i = open + 1;
    }
  }
  // Whatever remains unmatched, such as a lone '%' with no partner, is appended as written.
  return out + text.substr(i);
}

}  // namespace

namespace win32::registry_internal {
void UseFile(const std::string& path) {
  State& state = GetState();
  // Taken under the mutex, so only sessions started afterwards use the new file.
  std::lock_guard<std::mutex> lock(state.mutex);
  state.file_override = path;
}
}  // namespace win32::registry_internal

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD, REGSAM access, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  Session session;
  Key* found = nullptr;
  REGSAM base_access;
  const LSTATUS status = session.Resolve(key, sub_key, &found, &base_access);
  // The new handle records the stored spelling and gets the access asked for, e.g. opening
  // "software" on a key stored as "Software" records "Software".
  if (status == ERROR_SUCCESS) *result = session.Open(found->path, access);
  return status;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR, DWORD, REGSAM access,
                        LPSECURITY_ATTRIBUTES, HKEY* result, LPDWORD disposition) {
  if (result == nullptr || reserved != 0) return ERROR_INVALID_PARAMETER;
  Session session;
  std::wstring path;
  REGSAM base_access;
  if (!session.PathOf(key, &path, &base_access)) return ERROR_INVALID_HANDLE;
  bool created = false;
  // Every missing level is created, so the parents of the final key always exist. Existing levels
  // contribute their stored spelling to the path.
  for (const auto& part : Components(sub_key)) {
    const std::wstring next = Child(path, part);
    const Key* existing = session.Find(next);
    if (existing) {
      path = existing->path;
    } else {
      path = AddKey(session.hive(), next).path;
      created = true;
    }
  }
  // The file is written only when a level was added; reopening an existing key writes nothing.
  if (created) {
    const LSTATUS saved = session.Commit();
    if (saved != ERROR_SUCCESS) return saved;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = session.Open(path, access);
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
  // Null data with zero size stores an empty value.
  if (reserved != 0 || (data == nullptr && size != 0)) return ERROR_INVALID_PARAMETER;
  Session session;
  Key* target = nullptr;
  const LSTATUS status = session.Opened(key, KEY_SET_VALUE, &target);
  if (status != ERROR_SUCCESS) return status;
  Value value;
  value.name = name ? name : L"";
  value.type = type;
  value.data.assign(reinterpret_cast<const char*>(data), size);
  // Replaces any value whose name matches ignoring ASCII case, and takes the new spelling.
  target->values[LowerAscii(value.name)] = value;
  return session.Commit();
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  Session session;
  Key* target = nullptr;
  const LSTATUS status = session.Opened(key, KEY_QUERY_VALUE, &target);
  if (status != ERROR_SUCCESS) return status;
  // A null name means the default value, whose name is empty.
  auto it = target->values.find(LowerAscii(name ? name : L""));
  if (it == target->values.end()) return ERROR_FILE_NOT_FOUND;
  if (type) *type = it->second.type;
  return Deliver(it->second.data, data, size);
}

LSTATUS RegGetValueW(HKEY key, LPCWSTR sub_key, LPCWSTR name, DWORD flags, LPDWORD type, PVOID data, LPDWORD size) {
  // Expanded values come back as REG_SZ, so asking for REG_EXPAND_SZ alone needs RRF_NOEXPAND.
  if (!(flags & RRF_RT_ANY) || (data && !size) ||
      ((flags & RRF_RT_ANY) == RRF_RT_REG_EXPAND_SZ && !(flags & RRF_NOEXPAND))) {
    return ERROR_INVALID_PARAMETER;
  }
  Value value;
  {
    Session session;
    Key* target = nullptr;
    REGSAM access;
    const LSTATUS status = session.Resolve(key, sub_key, &target, &access);
    if (status != ERROR_SUCCESS) return status;
    // The query right is checked only when no sub_key is given.
    if (!sub_key && !(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    auto it = target->values.find(LowerAscii(name ? name : L""));
    if (it == target->values.end()) return ERROR_FILE_NOT_FOUND;
    // The value is copied so the session, and with it both locks, ends before the conversion work.
    value = it->second;
  }
  // Types not listed, for example REG_QWORD, map to 0, so no flag accepts them.
  const DWORD allowed = value.type == REG_NONE       ? RRF_RT_REG_NONE
                        : value.type == REG_SZ        ? RRF_RT_REG_SZ
                        : value.type == REG_EXPAND_SZ ? RRF_RT_REG_EXPAND_SZ
                        : value.type == REG_BINARY    ? RRF_RT_REG_BINARY
                        : value.type == REG_DWORD     ? RRF_RT_REG_DWORD
                                                      : 0;
  const bool expands = value.type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND);
  // An expanding REG_EXPAND_SZ is checked against the REG_SZ bit, because it will be returned as
  // REG_SZ.
  if (!(flags & (expands ? RRF_RT_REG_SZ : allowed))) return ERROR_UNSUPPORTED_TYPE;
  if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
    // The bytes are read as wchar_t units; trailing bytes that do not fill a whole unit are
    // dropped, and the text is cut at its first NUL.
    std::wstring text(value.data.size() / sizeof(wchar_t), 0);
    std::memcpy(text.data(), value.data.data(), text.size() * sizeof(wchar_t));
    text = text.substr(0, text.find(L'\0'));
    if (expands) {
      text = Expand(text);
      value.type = REG_SZ;
    }
    // The returned string always ends with exactly one NUL, whether or not the stored bytes had
    // one.
    value.data.assign(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
  }
  if (type) *type = value.type;
  return Deliver(value.data, static_cast<LPBYTE>(data), size);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) {
  Session session;
  Key* target = nullptr;
  const LSTATUS status = session.Opened(key, KEY_SET_VALUE, &target);
  if (status != ERROR_SUCCESS) return status;
  // When no such value exists, nothing is written.
  if (target->values.erase(LowerAscii(name ? name : L"")) == 0) return ERROR_FILE_NOT_FOUND;
  return session.Commit();
}

LSTATUS RegCloseKey(HKEY key) {
  // Closing a predefined root succeeds without touching the handle table or the file.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_USERS) {
    return ERROR_SUCCESS;
  }
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.open.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
