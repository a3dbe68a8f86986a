// Reads a ZIP archive back with minizip's unzip (link PkgConfig::MINIZIP).
#pragma once

#include <minizip/unzip.h>

#include <map>
#include <string>

namespace test_support {

// Every entry: name to content; *all_utf8 tells whether every entry carries
// the UTF-8 name flag.
inline std::map<std::string, std::string> ReadZipEntries(const std::string& path, bool* all_utf8 = nullptr) {
  std::map<std::string, std::string> entries;
  if (all_utf8) *all_utf8 = true;
  unzFile archive = unzOpen64(path.c_str());
  if (!archive) return entries;
  for (int status = unzGoToFirstFile(archive); status == UNZ_OK; status = unzGoToNextFile(archive)) {
    unz_file_info64 info;
    char name[512];
    unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    if (all_utf8) *all_utf8 = *all_utf8 && (info.flag & (1 << 11));
    std::string content;
    if (unzOpenCurrentFile(archive) == UNZ_OK) {
      char buffer[65536];
      int n;
      while ((n = unzReadCurrentFile(archive, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(n));
      unzCloseCurrentFile(archive);
    }
    entries[name] = content;
  }
  unzClose(archive);
  return entries;
}

}  // namespace test_support
