// The log upload: every ten minutes the service is asked whether it wants
// this agent's logs; when it does, the data folder's "log" folder is copied
// and zipped on a thread of its own and the archive goes to the FTP server.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "base/MessageDispatcher.h"
#include "services/AsyncHttpClient.h"
#include "services/FtpUploader.h"
#include "services/RequesterBase.h"
#include "services/ServiceUrls.h"

class CLogUploader;

// One archive in the making. The zip thread owns it until it posts
// WM_LOG_ZIP_DONE; the user-interface thread reads zipPath only after that.
struct LogUploadTask {
  std::wstring logFolder;
  std::wstring zipPath;  // empty until the archive exists
  std::wstring zipName;
  int taskId = 0;
  HANDLE thread = nullptr;
  HWND window = nullptr;
  std::atomic<bool> stop{false};  // set by StopAll; the thread cleans up and posts nothing
};

// Copies the log folder beside it under zipName, zips the copy and deletes
// it, then posts WM_LOG_ZIP_DONE with the task id to the task's window.
DWORD WINAPI LogZipThreadProc(LPVOID param);

// Where a zip thread tests its stop flag, and where a test can hold it.
enum class LogZipStep { kBeforeCopy, kBeforeZip, kBetweenEntries };

// Asks the log-upload service whether the logs are wanted.
class CCheckLogUploadRequester : public CRequesterBase {
 public:
  explicit CCheckLogUploadRequester(CLogUploader* owner) : m_owner(owner) {}
  // The request id; 0 when nothing was sent (not logged in).
  int Check();

 protected:
  void OnResponse(int id, bool ok, const Json::Value& answer) override;

 private:
  CLogUploader* m_owner;
};

class CLogUploader : public IMessageReceiver, public IAsyncHttpClient::IEventReceiver {
 public:
  // Starts TIMER_LOG_UPLOAD_CHECK and registers WM_LOG_ZIP_DONE. ftpBaseUrl:
  // the FTP address of the archives' folder, no "/" at the end (UTF-8).
  explicit CLogUploader(CMessageDispatcher* dispatcher, const std::string& ftpBaseUrl = GetLogFtpBaseUrl());
  // Stops the zip threads (they leave nothing behind) and waits for them.
  ~CLogUploader() override;
  CLogUploader(const CLogUploader&) = delete;
  CLogUploader& operator=(const CLogUploader&) = delete;

  void OnMessage(UINT id, WPARAM wParam, LPARAM lParam) override;
  // The service wants the logs: one archive is made and sent.
  void StartUpload();
  // The FTP result.
  void OnRequestComplete(int id, const HttpResponse* response) override;

  // Test seam: zip threads wait at `step` until released or stopped.
  static void HoldZipThreadsAt(LogZipStep step);
  static void ReleaseZipThreads();
  // Waits (real time, at most timeout_ms) until a zip thread waits at the held step.
  static bool WaitUntilZipThreadHeld(uint64_t timeout_ms);

 private:
  void StopAll();

  CCheckLogUploadRequester m_checker;
  CMessageDispatcher* m_dispatcher;
  CFtpUploader m_ftp;
  std::map<int, LogUploadTask*> m_tasks;
  int m_nextTaskId = 0;
  std::wstring m_ftpBaseUrl;
};
