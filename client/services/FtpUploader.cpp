/*
 * Starts FTP uploads through the application's HTTP client and keeps one task per request id. The
 * uploader itself is the client's receiver for every upload it starts. When a completion arrives,
 * it deletes the local file after a success and then passes the same response on to the caller's
 * receiver.
 */
#include "services/FtpUploader.h"

#include <windows.h>
#include <shlwapi.h>

#include "app/MainContext.h"
#include "services/HttpClient.h"

namespace {

// The address in the thread's ANSI code page.
std::string ToAnsi(const std::wstring& text) {
  // The first call only measures the converted length and the second fills the buffer; an empty or
  // unconvertible address gives an empty string.
  const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

}  // namespace

CFtpUploader::~CFtpUploader() {
  // Cancelled before the tasks are freed, so no completion reaches a destroyed uploader.
  if (m_client) m_client->CancelReceiver(this);
  for (auto& [id, task] : m_tasks) delete task;
}

int CFtpUploader::Upload(const std::wstring& ftpAddress, const std::wstring& localPath, bool deleteAfter,
                         IAsyncHttpClient::IEventReceiver* receiver) {
  if (!m_client) m_client = CMainContext::GetInstance()->m_pHttpClient;
  if (!m_client) return 0;
  HttpRequest request;
  request.url = ToAnsi(ftpAddress);
  request.type = REQUEST_FTP_UPLOAD;
  request.file = localPath;
  const int id = m_client->Request(request, this);
  if (id != 0) m_tasks[id] = new FtpUploadTask{id, request.url, localPath, deleteAfter, receiver};
  return id;
}

void CFtpUploader::OnRequestComplete(int id, const HttpResponse* response) {
  const auto it = m_tasks.find(id);
  // Ids this uploader did not record, or already handled, are ignored.
  if (it == m_tasks.end()) return;
  FtpUploadTask* task = it->second;
  m_tasks.erase(it);
  if (response->code == 0 && task->deleteAfter && PathFileExistsW(task->localPath.c_str()))
    DeleteFileW(task->localPath.c_str());
  if (task->receiver) task->receiver->OnRequestComplete(id, response);
  delete task;
}
