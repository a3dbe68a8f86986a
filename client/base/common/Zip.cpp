/*
 * Writes a folder's plain files into a new ZIP archive with minizip. ZipFolder opens the archive
 * beside the folder and passes it to AddFolderToZip. AddFolderToZip writes one folder entry, then
 * one deflated entry per listed file, which AddFile fills chunk by chunk. InfoFor and OpenEntry
 * give every entry the same attributes, a local-time date and the UTF-8 name flag.
 */
#include "base/common/Zip.h"

#include <minizip/zip.h>
#include <windows.h>

#include <vector>

#include "base/common/PathUtil.h"
#include "base/common/Utf8.h"

namespace {

// General-purpose flag bit 11: the entry name is UTF-8.
constexpr int kUtf8NamesFlag = 1 << 11;
// "Version made by": Unix (3), ZIP format 6.3. Made on MS-DOS (0), unzip
// would read the UTF-8 names as DOS code-page text.
constexpr int kMadeByUnix = (3 << 8) | 63;
// Unix modes in the high half of the external attributes: rw-r--r-- files,
// rwxr-xr-x folders (with the MS-DOS folder bit).
constexpr uLong kFileAttributes = 0100644ul << 16;
constexpr uLong kFolderAttributes = (040755ul << 16) | 0x10;
// Each ReadFile takes up to 1 MiB, so memory stays bounded for a file of any size.
constexpr DWORD kChunk = 1 << 20;

zip_fileinfo InfoFor(const FILETIME& last_write, bool folder) {
  zip_fileinfo info = {};
  info.external_fa = folder ? kFolderAttributes : kFileAttributes;
  FILETIME local;
  SYSTEMTIME time;
  // ZIP dates are local time, and the date fields stay zero when either conversion fails.
  // SYSTEMTIME months count from 1 and tm months from 0, so March (3) is stored as 2.
  if (FileTimeToLocalFileTime(&last_write, &local) && FileTimeToSystemTime(&local, &time)) {
    info.tmz_date.tm_year = time.wYear;
    info.tmz_date.tm_mon = time.wMonth - 1u;
    info.tmz_date.tm_mday = time.wDay;
    info.tmz_date.tm_hour = time.wHour;
    info.tmz_date.tm_min = time.wMinute;
    info.tmz_date.tm_sec = time.wSecond;
  }
  return info;
}

bool OpenEntry(zipFile archive, const std::string& name, const zip_fileinfo& info, bool large) {
  return zipOpenNewFileInZip4_64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                 Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                 kMadeByUnix, kUtf8NamesFlag, large ? 1 : 0) == ZIP_OK;
}

void AddFile(zipFile archive, const std::wstring& path, const std::string& name, const FILETIME& last_write) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size = {};
  GetFileSizeEx(file, &size);
  // Entries of 0xFFFFFFFF bytes or more are opened as ZIP64. When GetFileSizeEx fails, the size
  // stays 0 and the entry is opened without ZIP64.
  if (OpenEntry(archive, name, InfoFor(last_write, false), size.QuadPart >= 0xFFFFFFFFLL)) {
    std::vector<char> buffer(kChunk);
    DWORD read = 0;
    while (ReadFile(file, buffer.data(), kChunk, &read, nullptr) && read > 0) {
      if (zipWriteInFileInZip(archive, buffer.data(), read) != ZIP_OK) break;
    }
    zipCloseFileInZip(archive);
  }
  CloseHandle(file);
}

}  // namespace

void AddFolderToZip(const std::wstring& folder, zipFile archive, const ZipStopTest& stop) {
  const std::string name = WideToUtf8(GetLastPathComponent(folder));
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"/*.*").c_str(), &data);
  // The folder entry is written even when the listing fails, then with a zero FILETIME. Otherwise
  // its date comes from the first entry the search returns.
  if (OpenEntry(archive, name + "/", InfoFor(find != INVALID_HANDLE_VALUE ? data.ftLastWriteTime : FILETIME{}, true),
                false)) {
    zipCloseFileInZip(archive);
  }
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // A link (glog's "ZEL.INFO" to the newest log) would store its target twice.
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    // Checked after the skip, so the test runs only before a file that would actually be added.
    if (stop && stop()) break;
    AddFile(archive, folder + L"/" + data.cFileName, name + "/" + WideToUtf8(data.cFileName), data.ftLastWriteTime);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

std::wstring ZipFolder(const std::wstring& folder, const ZipStopTest& stop) {
  const std::wstring path = folder + L".zip";
  zipFile archive = zipOpen64(WideToUtf8(path).c_str(), APPEND_STATUS_CREATE);
  // The path is returned even when the archive could not be created.
  if (!archive) return path;
  AddFolderToZip(folder, archive, stop);
  zipClose(archive, nullptr);
  return path;
}
