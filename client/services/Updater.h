// The hourly update check: asks the version-check service over HTTPS,
// downloads the installer package into the data folder, remembers it in
// "zel.ini", then reports an installed version or runs the package and
// watches it. One named mutex keeps two running clients from checking at once.
#pragma once

#include <windows.h>

#include <string>

#include "base/MessageDispatcher.h"
#include "services/AsyncHttpClient.h"
#include "windows/MainFrameController.h"

// The cross-process guard of the check.
inline constexpr wchar_t kUpdateMutexName[] = L"ZEL-UPDATE{8336456F-EE85-4D5D-B174-BE69DD427565}";

class CUpdater : public IMessageReceiver, public IAsyncHttpClient::IEventReceiver {
 public:
  CUpdater();
  // Cancels its requests, closes the guard and the installer's handle.
  ~CUpdater() override;
  CUpdater(const CUpdater&) = delete;
  CUpdater& operator=(const CUpdater&) = delete;

  // Given by CMainContext once TIMER_UPDATE_CHECK runs for this updater.
  void SetServices(IAsyncHttpClient* client, CMessageDispatcher* dispatcher, IUpdateReceiver* receiver);
  // 1 when a version check started.
  int CheckUpdate();
  // TIMER_UPDATE_CHECK, TIMER_INSTALLER_WATCH and MSG_UPDATE_DONE.
  void OnMessage(UINT id, WPARAM wParam, LPARAM lParam) override;
  void OnRequestComplete(int id, const HttpResponse* response) override;
  // The program's four-part file version, or empty.
  std::wstring GetCurrentVersion();

 private:
  void LoadCurrentVersion();
  // Creates the guard once and keeps it; false while another process holds it.
  bool TakeGuard();
  void CloseGuard();
  void OnCheckAnswer(const HttpResponse& response);
  void OnDownloadDone(const HttpResponse& response);
  // "update_file" and "update_version" when the file exists and the version has four parts.
  bool LoadDownloadedPackage(std::wstring* file, std::wstring* version) const;
  void SaveDownloadedPackage();
  // A package that did not start or failed: its keys are cleared, its file
  // and folder deleted, and its version kept as failed with the time.
  void ForgetPackage(const std::string& reason);
  // Deletes the package file and the folder made for it (when nothing else is
  // in it), and clears `m_packageFile` and `m_packageVersion`.
  void DeletePackage();
  // True when the version's installer failed less than a day ago.
  bool RecentlyFailed(const std::wstring& version) const;
  // "Client" of the package's version beside the registered launcher, or empty.
  std::wstring FindInstalledVersion() const;
  // Reports an installed version or starts the package; the error when it
  // could not start, else ERROR_SUCCESS.
  DWORD ApplyUpdate();
  void WatchInstaller();

  CMessageDispatcher* m_dispatcher = nullptr;
  IAsyncHttpClient* m_client = nullptr;
  std::wstring m_currentVersion;
  int m_pendingCheckId = 0;
  int m_pendingDownloadId = 0;
  std::wstring m_packageFile;
  std::wstring m_packageVersion;
  IUpdateReceiver* m_receiver = nullptr;
  bool m_handled = false;
  HANDLE m_guard = nullptr;
  HANDLE m_installerProcess = nullptr;
};
