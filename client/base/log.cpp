/*
 * Sets up glog with its own line prefix and removes old data at start-up. Collecting runs on the
 * caller's thread: CollectOld walks one data sub-folder with a filter and the shared
 * OldFileCutoff. CollectOldLogArchives picks upload archives out of the data folder itself.
 * CleanOldFiles hands the filled OldFileLists to a detached thread, which deletes every listed
 * folder and then every listed file.
 */
#include "base/Logging.h"

#include "base/log.h"

#include <process.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iomanip>
#include <memory>
#include <regex>

#include "base/DataFolders.h"
#include "base/common/PathUtil.h"
#include "base/common/Utf8.h"

namespace {

constexpr uint64_t kSevenDays = 6048000000000ULL;  // in 100 ns units

FILETIME ComputeCutoff() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // Both halves are joined into one 64-bit count before subtracting, so a borrow from the low half
  // carries into the high half; the result is split back the same way.
  const uint64_t value = ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - kSevenDays;
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// "I20260105 17:00:00.123456 4711 MainContext:42] ": the source unit is the
// file name without extension; the build names the units of client/browser
// and client/renderer "browser\..." and "renderer\...", save those it names
// explicitly (zel_log_unit).
void WritePrefix(std::ostream& s, const google::LogMessageInfo& info, void*) {
  // Only the last dot is cut, so "MainContext.cpp" becomes "MainContext" and a name without a dot
  // stays whole.
  std::string unit = info.filename;
  const size_t dot = unit.rfind('.');
  if (dot != std::string::npos) unit.erase(dot);
  // Year and month arrive as offsets from 1900 and from 0 and are shifted back. Zero padding
  // covers the date and time fields; the fill goes back to spaces before the thread id.
  s << info.severity[0] << std::setfill('0') << std::setw(4) << 1900 + info.time.year() << std::setw(2)
    << 1 + info.time.month() << std::setw(2) << info.time.day() << ' ' << std::setw(2) << info.time.hour() << ':'
    << std::setw(2) << info.time.min() << ':' << std::setw(2) << info.time.sec() << '.' << std::setw(6)
    << info.time.usec() << ' ' << std::setfill(' ') << info.thread_id << ' ' << unit << ':' << info.line_number
    << ']';
}

// Entries of the data sub-folder N last written before the cutoff that the
// filter takes, as full paths.
template <class Filter>
void CollectOld(const wchar_t* name, Filter take, std::vector<std::wstring>& list) {
  const std::wstring folder = GetDataSubDir(name);
  if (folder.empty()) return;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"/*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // The filter runs first. Only entries strictly older than the cutoff are taken, so one written
    // exactly at the cutoff stays.
    if (take(data) && CompareFileTime(&data.ftLastWriteTime, &OldFileCutoff) < 0) {
      list.push_back(folder + L"/" + data.cFileName);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

bool IsDirectory(const WIN32_FIND_DATAW& data) { return data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY; }
bool IsDots(const WIN32_FIND_DATAW& data) {
  return std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0;
}

// "log_20181115_093005_ZEL_UID_42.zip": an archive of the log upload.
bool IsLogArchiveName(const wchar_t* name) {
  // Built once on first use. regex_match needs the whole name to fit, so a longer name containing
  // this text is not taken.
  static const std::wregex kArchive(L"log_[0-9]{8}_[0-9]{6}_ZEL_UID_-?[0-9]+\\.zip");
  return std::regex_match(name, kArchive);
}

}  // namespace

// Initialised with the program's other globals, so every collector compares against the same
// instant.
FILETIME OldFileCutoff = ComputeCutoff();

void InitLogging() {
  const std::wstring folder = GetDataSubDir(L"log");
  // Without a data folder, glog keeps its default log folder.
  if (!folder.empty()) FLAGS_log_dir = WideToUtf8(folder);
  FLAGS_minloglevel = 0;
  // -1 is below every severity, so glog buffers none of them.
  FLAGS_logbuflevel = -1;
  google::InitGoogleLogging("ZEL", &WritePrefix);
}

void CleanOldFiles() {
  auto lists = std::make_unique<OldFileLists>();
  CollectOldCookieFolders(*lists);
  CollectOldDownloadFolders(*lists);
  CollectOldImageFiles(*lists);
  CollectOldLogFiles(*lists);
  CollectOldLogArchives(*lists);
  // The thread gets the raw pointer. Ownership passes to it only once the thread exists; if
  // creation fails, the unique_ptr still frees the lists on return.
  const uintptr_t thread = _beginthreadex(nullptr, 0, &DeleteOldFilesThreadProc, lists.get(), 0, nullptr);
  if (thread == 0) return;  // nothing is deleted
  lists.release();          // the thread owns the lists now
  // The handle is closed at once, so the thread is never waited for and finishes on its own.
  CloseHandle(reinterpret_cast<HANDLE>(thread));
}

void CollectOldCookieFolders(OldFileLists& lists) {
  CollectOld(
      L"cookie",
      [](const WIN32_FIND_DATAW& d) { return IsDirectory(d) && !IsDots(d) && std::wcscmp(d.cFileName, L"gen-cookies") != 0; },
      lists.folders);
}

void CollectOldDownloadFolders(OldFileLists& lists) {
  CollectOld(L"Download", [](const WIN32_FIND_DATAW& d) { return IsDirectory(d) && !IsDots(d); }, lists.folders);
}

void CollectOldImageFiles(OldFileLists& lists) {
  CollectOld(L"Image", [](const WIN32_FIND_DATAW& d) { return !IsDirectory(d); }, lists.files);
}

void CollectOldLogFiles(OldFileLists& lists) {
  CollectOld(L"log", [](const WIN32_FIND_DATAW& d) { return !IsDirectory(d); }, lists.files);
}

void CollectOldLogArchives(OldFileLists& lists) {
  const std::wstring folder = GetAppDataDir();
  if (folder.empty()) return;
  struct Archive {
    FILETIME written;
    std::wstring name;
  };
  std::vector<Archive> archives;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"/*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsDirectory(data) && IsLogArchiveName(data.cFileName))
      archives.push_back({data.ftLastWriteTime, data.cFileName});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  // The newest one stays for a retry while it is recent.
  const auto newest = std::max_element(archives.begin(), archives.end(), [](const Archive& a, const Archive& b) {
    const LONG order = CompareFileTime(&a.written, &b.written);
    // Equal write times are ordered by name, so the newest is one fixed choice among ties. With no
    // archives, max_element returns end and the loop below takes nothing.
    return order != 0 ? order < 0 : a.name < b.name;
  });
  for (auto it = archives.begin(); it != archives.end(); ++it) {
    if (it != newest || CompareFileTime(&it->written, &OldFileCutoff) < 0)
      lists.files.push_back(folder + L"/" + it->name);
  }
}

unsigned WINAPI DeleteOldFilesThreadProc(void* argument) {
  // Takes ownership back from CleanOldFiles, so the lists are freed when the thread returns.
  const std::unique_ptr<OldFileLists> lists(static_cast<OldFileLists*>(argument));
  for (const auto& folder : lists->folders) {
    // A return of 0 means the folder was deleted; any other value is logged as the error.
    const DWORD error = DeleteDirectory(folder, true);
    if (error != 0) LOG(ERROR) << "Delete cookie dir " << WideToUtf8(folder) << " Failed: " << error;
  }
  for (const auto& file : lists->files) {
    if (!DeleteFileW(file.c_str())) LOG(ERROR) << "Delete LOG File " << WideToUtf8(file) << " Failed: " << GetLastError();
  }
  return 0;
}
