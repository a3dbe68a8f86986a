/*
 * Drives a download through DownloadRecord states kept under WithRecords and keyed by an id from a
 * process-wide counter. A record sits in kAsking while OnBeforeDownload decides, in kSaveDialog
 * while a save-dialog answer is awaited, and in kInProgress once a path is fixed, before ending as
 * kComplete, kInterrupted or kCanceled. Every transition goes through Change, which applies only
 * when the record is in the expected state, so late or repeated answers do nothing. The work runs
 * as tasks posted to the browser-process UI queue; Begin, End, Cancel and a refused save dialog
 * report through Update to OnDownloadUpdated.
 */
#include "src/download.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "include/cef_client.h"
#include "src/model.h"
#include "src/process_internal.h"
#include "src/records.h"

namespace cef_internal {
namespace {

// Starts at 1; the atomic increment gives each concurrent StartDownload its own id.
std::atomic<uint32> g_next_download_id{1};

class DownloadItemImpl : public CefDownloadItem {
 public:
  // Holds a copy of the record, so an item handed to the handler keeps the state it had when it
  // was created.
  DownloadItemImpl(uint32 id, const DownloadRecord& record) : id_(id), record_(record) {}

  bool IsValid() override { return true; }
  bool IsInProgress() override {
    return record_.state == DownloadState::kAsking || record_.state == DownloadState::kSaveDialog ||
           record_.state == DownloadState::kInProgress;
  }
  bool IsComplete() override { return record_.state == DownloadState::kComplete; }
  bool IsCanceled() override { return record_.state == DownloadState::kCanceled; }
  uint32 GetId() override { return id_; }
  CefString GetURL() override { return record_.url; }
  CefString GetFullPath() override { return record_.full_path; }
  CefString GetSuggestedFileName() override { return record_.suggested_name; }

 private:
  const uint32 id_;
  const DownloadRecord record_;
  IMPLEMENT_REFCOUNTING(DownloadItemImpl);
};

// Returns a copy, so callers read it without holding the records lock.
std::optional<DownloadRecord> Find(uint32 id) {
  return WithRecords([id](Records& records) -> std::optional<DownloadRecord> {
    auto it = records.downloads.find(id);
    if (it == records.downloads.end()) return std::nullopt;
    return it->second;
  });
}

// Changes the record when it is in state `from`; false otherwise.
template <class F>
bool Change(uint32 id, DownloadState from, F&& change) {
  return WithRecords([&](Records& records) {
    auto it = records.downloads.find(id);
    if (it == records.downloads.end() || it->second.state != from) return false;
    change(it->second);
    return true;
  });
}

// The browser's download handler, when the browser is still open.
CefRefPtr<CefDownloadHandler> HandlerOf(int browser_id, CefRefPtr<CefBrowser>* browser) {
  *browser = BrowserObject(browser_id, PID_BROWSER);
  CefRefPtr<CefFrame> main = *browser ? (*browser)->GetMainFrame() : nullptr;
  CefRefPtr<CefClient> client = ClientOf(browser_id);
  // A closed browser, a main frame that is no longer valid, or a missing client all give null, and
  // callers then skip the handler.
  if (!main || !main->IsValid() || !client) return nullptr;
  return client->GetDownloadHandler();
}

class ItemCallbackImpl;

void Update(uint32 id);

void End(uint32 id, DownloadState state) {
  if (Change(id, DownloadState::kInProgress, [state](DownloadRecord& r) { r.state = state; })) Update(id);
}

void Write(uint32 id) {
  std::optional<DownloadRecord> record = Find(id);
  if (!record || record->state != DownloadState::kInProgress) return;
  // "wb" truncates any existing file at the path; a failed open, a short write or a failed close
  // ends the download as kInterrupted. The file is written from the copy outside the records lock,
  // and End applies only if the record is still kInProgress.
  FILE* file = std::fopen(record->full_path.c_str(), "wb");
  bool written = file != nullptr;
  if (file) {
    written = std::fwrite(record->bytes.data(), 1, record->bytes.size(), file) == record->bytes.size();
    written = std::fclose(file) == 0 && written;
  }
  End(id, written ? DownloadState::kComplete : DownloadState::kInterrupted);
}

// The download goes to `path` once its destination is decided (state `from`).
void Begin(uint32 id, const std::string& path, DownloadState from) {
  bool hold = false;
  if (!Change(id, from, [&](DownloadRecord& r) {
        r.state = DownloadState::kInProgress;
        r.full_path = path;
        hold = r.hold;
      }))
    return;
  // Update runs first so the handler sees kInProgress before the write; a held download waits for
  // FinishDownload instead.
  Update(id);
  if (!hold) PostToBrowserProcess(TID_UI, [id] { Write(id); });
}

void Cancel(uint32 id) {
  // At most one of these changes can apply, since each requires a different current state.
  for (DownloadState from : {DownloadState::kAsking, DownloadState::kSaveDialog, DownloadState::kInProgress})
    if (Change(id, from, [](DownloadRecord& r) { r.state = DownloadState::kCanceled; })) {
      Update(id);
      return;
    }
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::string DownloadFolder() {
  // Lookup order is the folder stored in the records, then a non-empty XDG_DOWNLOAD_DIR, then
  // $HOME/Downloads, which becomes /Downloads when HOME is unset.
  std::string folder = WithRecords([](Records& records) { return records.download_folder; });
  if (!folder.empty()) return folder;
  if (const char* dir = std::getenv("XDG_DOWNLOAD_DIR"); dir && *dir) return dir;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/Downloads";
}

// The suggested name in the default folder; " (1)", " (2)", ... before the
// extension while that name is taken.
std::string DefaultPath(const std::string& name) {
  const std::string folder = DownloadFolder();
  const size_t dot = name.rfind('.');
  // With report.pdf taken, the next try is "report (1).pdf"; "archive.tar.gz" becomes "archive.tar
  // (1).gz", and a leading dot as in ".profile" is no extension, giving ".profile (1)".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = stem.size() == name.size() ? "" : name.substr(dot);
  std::string path = folder + "/" + name;
  for (int n = 1; Exists(path); ++n) path = folder + "/" + stem + " (" + std::to_string(n) + ")" + extension;
  return path;
}

// Where the handler's Continue leads, on the UI queue.
void Decide(uint32 id, const std::string& path, bool show_dialog) {
  std::optional<DownloadRecord> record = Find(id);
  if (!record || record->state != DownloadState::kAsking) return;
  // A relative path lies in the default folder.
  const std::string full = path.empty() || path[0] == '/' ? path : DownloadFolder() + "/" + path;
  // With a dialog the download only moves to kSaveDialog and records the proposed path;
  // AnswerSaveDialog continues it from there.
  if (show_dialog) {
    const std::string proposed = full.empty() ? DownloadFolder() + "/" + record->suggested_name : full;
    Change(id, DownloadState::kAsking, [&](DownloadRecord& r) {
      r.state = DownloadState::kSaveDialog;
      r.proposed_path = proposed;
    });
    return;
  }
  // An empty path picks a free name in the default folder.
  Begin(id, full.empty() ? DefaultPath(record->suggested_name) : full, DownloadState::kAsking);
}

class BeforeDownloadCallbackImpl : public CefBeforeDownloadCallback {
 public:
  explicit BeforeDownloadCallbackImpl(uint32 id) : id_(id) {}
  ~BeforeDownloadCallbackImpl() override {
    // continued_ lets exactly one of Continue and the destructor act, so a callback released
    // without Continue cancels the download.
    if (!continued_.exchange(true)) {
      const uint32 id = id_;
      PostToBrowserProcess(TID_UI, [id] { Cancel(id); });
    }
  }

  void Continue(const CefString& download_path, bool show_dialog) override {
    if (continued_.exchange(true)) return;
    const uint32 id = id_;
    const std::string path = download_path.ToString();
    // Decide runs on the UI queue and ignores the id unless the download is still kAsking.
    PostToBrowserProcess(TID_UI, [id, path, show_dialog] { Decide(id, path, show_dialog); });
  }

 private:
  const uint32 id_;
  std::atomic<bool> continued_{false};
  IMPLEMENT_REFCOUNTING(BeforeDownloadCallbackImpl);
};

class ItemCallbackImpl : public CefDownloadItemCallback {
 public:
  explicit ItemCallbackImpl(uint32 id) : id_(id) {}
  void Cancel() override {
    const uint32 id = id_;
    // End applies only from kInProgress, so canceling through this callback does nothing while the
    // path is still undecided.
    PostToBrowserProcess(TID_UI, [id] { End(id, DownloadState::kCanceled); });
  }
  void Pause() override {}
  void Resume() override {}

 private:
  const uint32 id_;
  IMPLEMENT_REFCOUNTING(ItemCallbackImpl);
};

void Update(uint32 id) {
  std::optional<DownloadRecord> record = Find(id);
  if (!record) return;
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefDownloadHandler> handler = HandlerOf(record->browser_id, &browser);
  if (!handler) return;
  // updates counts only notifications that reached a handler; nothing is counted when the browser
  // or handler is gone.
  WithRecords([id](Records& records) { ++records.downloads[id].updates; });
  handler->OnDownloadUpdated(browser, new DownloadItemImpl(id, *record), new ItemCallbackImpl(id));
}

}  // namespace

std::string DownloadBaseName(const std::string& name) {
  std::string base = name;
  for (char& c : base)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  if (base.empty() || base == "." || base == "..") return "download";
  return base;
}

uint32 StartDownload(int browser_id,
                     const std::string& url,
                     const std::string& bytes,
                     const std::string& suggested_name,
                     bool hold) {
  const uint32 id = g_next_download_id++;
  DownloadRecord record;
  record.browser_id = browser_id;
  record.url = url;
  record.bytes = bytes;
  record.suggested_name = DownloadBaseName(suggested_name);
  record.hold = hold;
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    auto it = model().browsers.find(browser_id);
    // storage comes from the browser's request context, looked up under the model lock; an unknown
    // browser leaves the record's default value.
    if (it != model().browsers.end()) record.storage = StorageOf(it->second.request_context);
  }
  // The record is stored before the task is posted, so the task finds it unless it was dropped in
  // between.
  WithRecords([&](Records& records) { records.downloads[id] = record; });
  PostToBrowserProcess(TID_UI, [id, browser_id] {
    std::optional<DownloadRecord> record = Find(id);
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefDownloadHandler> handler = HandlerOf(browser_id, &browser);
    // A dropped record or a missing handler cancels from kAsking without sending an Update.
    if (!record || !handler) {
      // Without a handler CEF cancels every download.
      Change(id, DownloadState::kAsking, [](DownloadRecord& r) { r.state = DownloadState::kCanceled; });
      return;
    }
    handler->OnBeforeDownload(browser, new DownloadItemImpl(id, *record), record->suggested_name,
                              new BeforeDownloadCallbackImpl(id));
  });
  return id;
}

void DropDownloads(int storage) {
  WithRecords([storage](Records& records) {
    // After the erase, every pending task for those ids finds no record and returns.
    for (auto it = records.downloads.begin(); it != records.downloads.end();)
      it = it->second.storage == storage ? records.downloads.erase(it) : std::next(it);
  });
}

void FinishDownload(uint32 id) {
  // Writes a held download; Write ignores it unless the record is kInProgress, so a call before
  // the path is decided does nothing.
  PostToBrowserProcess(TID_UI, [id] { Write(id); });
}

void InterruptDownload(uint32 id) {
  PostToBrowserProcess(TID_UI, [id] { End(id, DownloadState::kInterrupted); });
}

void AnswerSaveDialog(uint32 id, std::optional<std::string> path) {
  PostToBrowserProcess(TID_UI, [id, path] {
    // A given path is used as it is, without the relative-path handling Decide applies; no path
    // cancels the download.
    if (path)
      Begin(id, *path, DownloadState::kSaveDialog);
    else if (Change(id, DownloadState::kSaveDialog, [](DownloadRecord& r) { r.state = DownloadState::kCanceled; }))
      Update(id);
  });
}

}  // namespace cef_internal
