// Downloads that pages start, as the browser process hears of them: the
// download handler decides where they go, the save dialog waits for the
// driver's answer, and the bytes are written at completion.
#pragma once

#include <optional>
#include <string>

#include "include/internal/cef_types.h"

namespace cef_internal {

// Queues OnBeforeDownload on the UI queue; the download's id.
uint32 StartDownload(int browser_id,
                     const std::string& url,
                     const std::string& bytes,
                     const std::string& suggested_name,
                     bool hold);
// A held download in progress ends: written and complete, or interrupted.
void FinishDownload(uint32 id);
// Forgets the downloads of a storage that ended.
void DropDownloads(int storage);
void InterruptDownload(uint32 id);
// The save dialog's answer: a path, or cancel for nullopt.
void AnswerSaveDialog(uint32 id, std::optional<std::string> path);
// The page's suggested name as a base name.
std::string DownloadBaseName(const std::string& name);

}  // namespace cef_internal
