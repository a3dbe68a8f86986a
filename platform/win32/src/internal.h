// Helpers shared by the stand-in's sources; not part of the API.
#pragma once

#include <sys/stat.h>

#include <string>

#include "win32/base.h"

namespace win32::internal {

// Wide text (UTF-32 here) to UTF-8 and back; invalid units become U+FFFD.
std::string ToUtf8(const wchar_t* text, size_t length);
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const char* text, size_t length);
std::wstring FromUtf8(const std::string& text);
// Appends the decoded text; false when some input was not valid UTF-8.
bool DecodeUtf8(const char* text, size_t length, std::wstring* out);

// errno of a failed call on path to the Win32 code: ENOENT gives
// ERROR_PATH_NOT_FOUND when the parent folder is missing too.
DWORD ErrorFromErrno(int error, const std::string& path);
// Sets the last error from errno and returns FALSE.
BOOL FailFromErrno(const std::string& path);

FILETIME FileTimeFromTimespec(const timespec& ts);
uint64_t FileTimeValue(const FILETIME& ft);
FILETIME MakeFileTime(uint64_t value);

// Win32 attributes of what lies at path, the link itself for a symbolic link
// (with the directory bit when it points at a folder); false when nothing is there.
bool AttributesOf(const std::string& path, DWORD* attributes, struct stat* link_stat);

// ASCII case folding, as the profile and registry names compare.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
std::wstring LowerAscii(std::wstring text);

// The folder that holds path ('/' separated), "." when there is none.
std::string ParentOf(const std::string& path);

// Reads a whole file; on failure returns the Win32 code, else ERROR_SUCCESS.
DWORD ReadWholeFile(const std::string& path, std::string* data);

// Writes data to a temporary file beside path and renames it over path;
// with `sync` the data reaches the disk before the rename.
DWORD ReplaceFileAtomically(const std::string& path, const std::string& data, bool sync = true);

// A folder of this user's for state that processes share:
// $XDG_RUNTIME_DIR/<name>, else /tmp/<name>-<uid> (mode 0700), made when
// missing; empty when it cannot be made or is not the user's own (under /tmp
// also when others may enter it, or when it is a link).
std::string RuntimeFolder(const std::string& name);
// Where RuntimeFolder(name) lies, without making or checking it.
std::string RuntimeFolderPath(const std::string& name);

}  // namespace win32::internal
