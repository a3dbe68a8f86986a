// Sends local files to an FTP server through the application's HTTP client.
#pragma once

#include <map>
#include <string>

#include "services/AsyncHttpClient.h"

// One upload in flight.
struct FtpUploadTask {
  int id = 0;
  std::string ftpAddress;
  std::wstring localPath;
  bool deleteAfter = false;
  IAsyncHttpClient::IEventReceiver* receiver = nullptr;  // may be null
};

class CFtpUploader : public IAsyncHttpClient::IEventReceiver {
 public:
  CFtpUploader() = default;
  // Running uploads complete without a callback.
  ~CFtpUploader() override;
  CFtpUploader(const CFtpUploader&) = delete;
  CFtpUploader& operator=(const CFtpUploader&) = delete;

  // The request id, 0 when the upload did not start. With deleteAfter the
  // local file goes after a successful upload; receiver hears the result.
  int Upload(const std::wstring& ftpAddress, const std::wstring& localPath, bool deleteAfter,
             IAsyncHttpClient::IEventReceiver* receiver);

  void OnRequestComplete(int id, const HttpResponse* response) override;

 private:
  IAsyncHttpClient* m_client = nullptr;  // the application's, taken at the first upload
  std::map<int, FtpUploadTask*> m_tasks;
};
