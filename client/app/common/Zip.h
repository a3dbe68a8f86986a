// ZIP archive of one folder's files.
#pragma once

#include <string>

typedef void* zipFile;

// Writes folder + ".zip" (replacing a file there) and returns that path. The
// archive holds the entry "name/" and "name/file" for each file of the folder,
// where name is the folder's last component; sub-folders are not entered.
// Files that cannot be read are left out; names are UTF-8 with the ZIP flag.
std::wstring ZipFolder(const std::wstring& folder);
void AddFolderToZip(const std::wstring& folder, zipFile archive);
