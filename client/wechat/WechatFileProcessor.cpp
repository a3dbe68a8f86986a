/*
 * Chains each file's download through the page into an upload and reports the result to the owner
 * by download id. AddFile records a task; OnDownloadComplete either reports a failure or starts
 * the upload and stores its id, which OnUploadComplete then looks up. Each path that ends a task
 * erases it before Report, so a later callback for the same id finds no task and does nothing.
 */
#include "base/Logging.h"

#include "wechat/WechatFileProcessor.h"

#include <string>
#include <vector>

CWechatFileProcessor::CWechatFileProcessor(IWechatFileOwner* owner, CBrowserFileDownloader* downloader,
                                           IAsyncHttpClient* client)
    : m_owner(owner), m_downloader(downloader), m_uploader(client) {}

CWechatFileProcessor::~CWechatFileProcessor() {
  if (m_downloader) m_downloader->CancelDelegate(this);
}

int CWechatFileProcessor::AddFile(const CefString& address) {
  if (!m_downloader) return 0;
  const int id = m_downloader->Download(address, this);
  if (id == 0) return 0;
  m_tasks.push_back({id, 0, GetTickCount()});
  return id;
}

void CWechatFileProcessor::LeavePage() {
  if (m_downloader) m_downloader->CancelDelegate(this);
  m_downloader = nullptr;
}

void CWechatFileProcessor::ExpireStalled() {
  const DWORD now = GetTickCount();
  std::vector<int32_t> expired;
  for (auto task = m_tasks.begin(); task != m_tasks.end();) {
    // Only tasks still downloading expire. The DWORD subtraction stays right across the tick
    // counter's wrap: a start at 0xFFFFFF00 and now at 0x100 give an age of 0x200.
    if (task->uploadId == 0 && now - task->startTick >= MEDIA_DOWNLOAD_TIMEOUT_MS) {
      expired.push_back(task->downloadId);
      task = m_tasks.erase(task);
    } else {
      ++task;
    }
  }
  // Cancelled and reported only after the loop is done with m_tasks.
  for (const int32_t id : expired) {
    LOG(WARNING) << "file download " << id << " not completed in time";
    if (m_downloader) m_downloader->Cancel(id);
    Report(id, CefString(), CefString());
  }
}

void CWechatFileProcessor::OnDownloadComplete(int id, const CefString&, const CefString& path) {
  auto task = m_tasks.begin();
  while (task != m_tasks.end() && !(task->downloadId == id && task->uploadId == 0)) ++task;
  if (task == m_tasks.end()) return;  // already reported
  // An empty path is a failed download: it is reported with no address, and nothing is uploaded.
  if (path.empty()) {
    m_tasks.erase(task);
    return Report(id, CefString(), path);
  }
  task->uploadId = m_uploader.Upload(path.ToWString(), this);
  if (task->uploadId == 0) {
    m_tasks.erase(task);
    Report(id, CefString(), path);
  }
}

void CWechatFileProcessor::OnUploadComplete(const std::wstring& path, int uploadId, const CefString& address,
                                            bool) {
  if (uploadId == 0) return;
  auto task = m_tasks.begin();
  while (task != m_tasks.end() && task->uploadId != uploadId) ++task;
  if (task == m_tasks.end()) return;
  const int32_t id = task->downloadId;
  m_tasks.erase(task);
  Report(id, address, path);
}

void CWechatFileProcessor::Report(int32_t downloadId, const CefString& address, const CefString& path) {
  if (m_owner) m_owner->OnFileProcessed(downloadId, !address.empty(), address, path);
}
