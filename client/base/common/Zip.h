// ZIP archive of one folder's files.
#pragma once

#include <functional>
#include <string>

typedef void* zipFile;

// Asked before each file entry; true ends the archive there.
using ZipStopTest = std::function<bool()>;

// Writes folder + ".zip" (replacing a file there) and returns that path. The
// archive holds the entry "name/" and "name/file" for each file of the folder,
// where name is the folder's last component; sub-folders are not entered and
// links (reparse points) are left out, so each file is stored once.
// Files that cannot be read are left out; names are UTF-8 with the ZIP flag,
// and the entries are marked as made on Unix (so that unzip takes the names
// as they are). A stop test that says stop leaves the archive unfinished.
std::wstring ZipFolder(const std::wstring& folder, const ZipStopTest& stop = nullptr);
void AddFolderToZip(const std::wstring& folder, zipFile archive, const ZipStopTest& stop = nullptr);
