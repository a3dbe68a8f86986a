// Fetches files through the web-WeChat page and uploads them to the service's
// file store, reporting each by its download id.
#pragma once

#include <windows.h>

#include <cstdint>
#include <list>
#include <string>

#include "browser/BrowserFileDownloader.h"
#include "include/internal/cef_string.h"
#include "wechat/WechatFileUploader.h"

// Content of a media message whose file could not be uploaded.
inline const char* const UPLOAD_FAILED_TEXT = "[上传文件失败，可能是因为文件过大，请在手机查看]";

// A download the page has not completed this long after AddFile is reported
// as failed by ExpireStalled.
constexpr DWORD MEDIA_DOWNLOAD_TIMEOUT_MS = 300000;

// What the processor needs of the account that owns it.
class IWechatFileOwner {
 public:
  virtual ~IWechatFileOwner() = default;
  // Once per download that started: address is the uploaded address (empty on
  // failure, success then false), path the local file (empty when the
  // download failed).
  virtual void OnFileProcessed(int32_t downloadId, bool success, const CefString& address,
                               const CefString& path) = 0;
};

// Chains the page download and the two-step upload of one account's files.
// Every download that started is reported to the owner exactly once, and its
// task removed then. UI thread only.
class CWechatFileProcessor : public CBrowserFileDownloader::Delegate, public CWechatFileUploader::Delegate {
 public:
  struct WechatFileTask {
    int32_t downloadId = 0;
    int32_t uploadId = 0;  // 0 until the upload has started
    DWORD startTick = 0;   // GetTickCount at AddFile
  };

  // owner and downloader are not owned; without a client the application's
  // one is taken.
  CWechatFileProcessor(IWechatFileOwner* owner, CBrowserFileDownloader* downloader, IAsyncHttpClient* client = nullptr);
  // Pending downloads and uploads complete without a report.
  ~CWechatFileProcessor() override;
  CWechatFileProcessor(const CWechatFileProcessor&) = delete;
  CWechatFileProcessor& operator=(const CWechatFileProcessor&) = delete;

  // Asks the page to download the address; the download id, 0 when the
  // download did not start (then nothing is reported).
  int AddFile(const CefString& address);
  // Downloads no longer go through the page: those asked for are forgotten
  // there (they end as stalled ones do) and AddFile starts none.
  void LeavePage();
  // Reports every download still not completed MEDIA_DOWNLOAD_TIMEOUT_MS after
  // AddFile as failed; called from the window's periodic tick.
  void ExpireStalled();

  void OnDownloadComplete(int id, const CefString& address, const CefString& path) override;
  void OnUploadComplete(const std::wstring& path, int uploadId, const CefString& address, bool success) override;

  const std::list<WechatFileTask>& GetTasks() const { return m_tasks; }
  const CWechatFileUploader& GetUploader() const { return m_uploader; }

 private:
  void Report(int32_t downloadId, const CefString& address, const CefString& path);

  IWechatFileOwner* m_owner;
  CBrowserFileDownloader* m_downloader;
  CWechatFileUploader m_uploader;
  std::list<WechatFileTask> m_tasks;
};
