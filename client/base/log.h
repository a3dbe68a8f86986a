// Logging set-up and the start-up clean-up of old data.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Now minus 7 days, taken when the program's globals are initialised.
extern FILETIME OldFileCutoff;

// What the clean-up thread deletes; the thread owns it.
struct OldFileLists {
  std::vector<std::wstring> folders;
  std::vector<std::wstring> files;
};

// glog with the program name "ZEL", files in the data folder's "log" folder,
// every record written at once.
void InitLogging();

// Collects what is older than OldFileCutoff and deletes it on a thread of its own.
void CleanOldFiles();

// Folders of "cookie" other than "gen-cookies".
void CollectOldCookieFolders(OldFileLists& lists);
// Folders of "Download".
void CollectOldDownloadFolders(OldFileLists& lists);
// Files of "Image".
void CollectOldImageFiles(OldFileLists& lists);
// Files of "log".
void CollectOldLogFiles(OldFileLists& lists);
// Log archives that a failed upload left in the data folder: all but the
// newest, and the newest too once it is old.
void CollectOldLogArchives(OldFileLists& lists);

// Thread body: deletes and frees the OldFileLists it is given; each failure
// is one ERROR record. Returns 0.
unsigned WINAPI DeleteOldFilesThreadProc(void* lists);
