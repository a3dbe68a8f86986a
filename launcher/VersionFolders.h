// The version folders beside the launcher: one per installed version, named
// by a four-part version and holding a complete client.
#pragma once

#include <string>
#include <vector>

// The folder's sub-folders in enumeration order, without "." and "..": full
// paths or bare names. Empty for an empty folder text.
std::vector<std::wstring> ListSubfolders(const std::wstring& folder, bool fullPaths);

// Full path of the sub-folder with the greatest four-part version name;
// empty when there is none.
std::wstring FindNewestVersionFolder(const std::wstring& folder);
