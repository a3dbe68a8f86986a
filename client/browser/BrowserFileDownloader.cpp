/*
 * Tracks the downloads one browser's page is asked to start, as a list of tasks. Download sends
 * the renderer a request and queues a pending task with a new id. TakePending binds the first
 * pending task of an address to CEF's item id, and MakeTargetPath picks a free file name. Complete
 * removes the matching task and reports it to its delegate.
 */
#include "browser/BrowserFileDownloader.h"

#include <windows.h>
#include <shlwapi.h>

#include <string>

#include "base/DataFolders.h"
#include "base/common/Md5.h"
#include "base/common/PathUtil.h"
#include "include/cef_process_message.h"

namespace {

const char kDownloadMessage[] = "wechat:on:KSdownload";

// Download ids of every window's downloader; 0 means nothing was started.
int g_downloadCounter = 0;

// From the last dot on; separators become "_" so that the name stays in
// its folder.
std::wstring Extension(const std::wstring& name) {
  // The last dot decides, so "a.tar.gz" gives ".gz", and "a.b/c" gives ".b_c". A name without a
  // dot gives an empty extension.
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return std::wstring();
  std::wstring extension = name.substr(dot);
  for (wchar_t& c : extension)
    if (c == L'/' || c == L'\\') c = L'_';
  return extension;
}

}  // namespace

int CBrowserFileDownloader::Download(const CefString& address, Delegate* delegate) {
  if (address.empty() || !m_browser) return 0;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kDownloadMessage);
  message->GetArgumentList()->SetString(0, address);
  m_browser->SendProcessMessage(PID_RENDERER, message);
  DownloadTask task;
  task.address = address;
  // Pre-increment, so the first id is 1 and 0 never names a task. The counter is shared by every
  // downloader.
  task.id = ++g_downloadCounter;
  task.delegate = delegate;
  m_tasks.push_back(task);
  return task.id;
}

bool CBrowserFileDownloader::TakePending(const CefString& address, uint32 item_id) {
  for (DownloadTask& task : m_tasks) {
    // The list keeps request order, so the oldest pending request for the address is bound first.
    if (!task.pending || task.address != address) continue;
    task.pending = false;
    task.item_id = item_id;
    return true;
  }
  return false;
}

CefString CBrowserFileDownloader::MakeTargetPath(const CefString& address, const CefString& suggested_name) {
  const std::wstring data = GetAppDataDir();
  if (data.empty()) return CefString();
  const std::wstring folder = JoinPath(data, L"Image");
  const std::string bytes = address.ToString();
  const std::wstring hash = Md5Hex(bytes.data(), static_cast<int>(bytes.size()));
  const std::wstring extension = Extension(suggested_name.ToWString());
  std::wstring path = JoinPath(folder, hash + extension);
  // Probes until a name is free: hash.jpg, then hash_1.jpg, hash_2.jpg and so on. The folder
  // itself is not created here.
  for (int n = 1; PathFileExistsW(path.c_str()); ++n)
    path = JoinPath(folder, hash + L"_" + std::to_wstring(n) + extension);
  return path;
}

void CBrowserFileDownloader::Complete(const CefString& address, uint32 item_id, const CefString& path) {
  auto found = m_tasks.end();
  for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
    if (!it->pending && it->item_id == item_id && it->address == address) {
      found = it;
      break;
    }
  }
  // A download the page started itself is bound to no task.
  for (auto it = m_tasks.begin(); found == m_tasks.end() && it != m_tasks.end(); ++it)
    if (it->pending && it->address == address) found = it;
  if (found == m_tasks.end()) return;
  // Copied and erased before the delegate runs, so a Cancel or CancelDelegate from inside the
  // callback finds no entry for it.
  const DownloadTask task = *found;
  m_tasks.erase(found);
  if (task.delegate) task.delegate->OnDownloadComplete(task.id, task.address, path);
}

void CBrowserFileDownloader::Clear() {
  m_tasks.clear();
  m_browser = nullptr;
}

void CBrowserFileDownloader::Cancel(int id) {
  m_tasks.remove_if([id](const DownloadTask& task) { return task.id == id; });
}

void CBrowserFileDownloader::CancelDelegate(const Delegate* delegate) {
  m_tasks.remove_if([delegate](const DownloadTask& task) { return task.delegate == delegate; });
}
