// Uploads a local file to the service's file store in two requests: a GET of
// the file-upload address for a signature and a target address, then a
// multipart upload of the file to that target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "include/internal/cef_string.h"
#include "services/AsyncHttpClient.h"

class CWechatFileUploader : public IAsyncHttpClient::IEventReceiver {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // Once per started upload; address is the file's public address, empty
    // on failure (success is then false).
    virtual void OnUploadComplete(const std::wstring& path, int uploadId, const CefString& address,
                                  bool success) = 0;
  };

  // Without a client the application's one is taken.
  explicit CWechatFileUploader(IAsyncHttpClient* client = nullptr);
  // Requests still running complete without a callback.
  ~CWechatFileUploader() override;
  CWechatFileUploader(const CWechatFileUploader&) = delete;
  CWechatFileUploader& operator=(const CWechatFileUploader&) = delete;

  // The upload id (the signature request's id); 0 when that request did not
  // start, and then nothing is reported.
  int Upload(const std::wstring& path, Delegate* delegate);
  void OnRequestComplete(int id, const HttpResponse* response) override;

  size_t TaskCount() const { return m_tasks.size(); }

  // The address suffix of a local file: its extension without the dots.
  static std::wstring FileSuffix(const std::wstring& path);

 private:
  struct WechatUploadTask {
    int32_t ticketRequestId = 0;  // also the upload id the delegate sees
    int32_t uploadRequestId = 0;  // 0 until the multipart upload started
    std::wstring path;
    Delegate* delegate = nullptr;
  };
  using TaskIterator = std::list<WechatUploadTask>::iterator;

  void OnUploadTicket(const HttpResponse& response, TaskIterator task);
  void OnUploadResult(const HttpResponse& response, TaskIterator task);
  // Removes the task, then tells its delegate.
  void Finish(TaskIterator task, const CefString& address);

  IAsyncHttpClient* m_client;
  std::list<WechatUploadTask> m_tasks;
};
