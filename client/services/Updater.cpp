/*
 * Checks for a new client version and installs it. CheckUpdate runs on TIMER_UPDATE_CHECK and
 * needs a named mutex, so only one client checks at a time. OnRequestComplete uses the pending
 * request ids to route a reply to OnCheckAnswer or OnDownloadDone. An offered version either
 * reuses the package saved in the settings or is downloaded into a folder named by the time.
 * ApplyUpdate then either reports that the version is already installed or runs the package and
 * watches its process on TIMER_INSTALLER_WATCH. A package that fails is deleted, and its version
 * is skipped for a day.
 */
#include "base/Logging.h"

#include "services/Updater.h"

#include <windows.h>
#include <shellapi.h>

#include <json/value.h>

#include <cwchar>

#include "base/AutoRun.h"
#include "base/DataFolders.h"
#include "base/DispatcherIds.h"
#include "base/IniFile.h"
#include "app/MainContext.h"
#include "base/common/PathUtil.h"
#include "base/common/ProgramNames.h"
#include "base/common/TimeText.h"
#include "base/common/Utf8.h"
#include "base/common/Version.h"
#include "services/HttpParameters.h"
#include "services/RequesterBase.h"
#include "services/ServiceUrls.h"
#include "windows/MainFrame.h"

namespace {

// These two keys hold the last downloaded package's path and version, so a later check can reuse
// it.
const wchar_t kUpdateFileKey[] = L"update_file";
const wchar_t kUpdateVersionKey[] = L"update_version";
// The version whose installer failed last, and when (seconds since 1970).
const wchar_t kFailedVersionKey[] = L"update_failed_version";
const wchar_t kFailedTimeKey[] = L"update_failed_time";
// A failed version is offered again only after this long.
constexpr int64_t kFailedVersionPause = 24 * 3600;

// Compares at most 8 characters, so a shorter address simply fails.
bool IsHttps(const std::string& url) { return url.compare(0, 8, "https://") == 0; }

// True, a non-zero number, a non-empty text, array or object.
bool IsTrue(const Json::Value& value) {
  switch (value.type()) {
    case Json::booleanValue:
      return value.asBool();
    case Json::intValue:
      return value.asLargestInt() != 0;
    case Json::uintValue:
      return value.asLargestUInt() != 0;
    case Json::realValue:
      return value.asDouble() != 0.0;
    case Json::stringValue:
      return !value.asString().empty();
    case Json::arrayValue:
    case Json::objectValue:
      return !value.empty();
    default:
      return false;
  }
}

bool FileExists(const std::wstring& path) {
  return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

CIniFile* Settings() { return CMainContext::GetInstance()->m_pIniFile; }

}  // namespace

// Without a four-part module version m_currentVersion stays empty, and CheckUpdate never sends
// anything.
CUpdater::CUpdater() { LoadCurrentVersion(); }

CUpdater::~CUpdater() {
  if (m_client) m_client->CancelReceiver(this);
  if (m_dispatcher) m_dispatcher->RemoveReceiver(this);
  if (m_installerProcess) CloseHandle(m_installerProcess);
  CloseGuard();
}

void CUpdater::SetServices(IAsyncHttpClient* client, CMessageDispatcher* dispatcher, IUpdateReceiver* receiver) {
  m_client = client;
  m_dispatcher = dispatcher;
  m_receiver = receiver;
}

std::wstring CUpdater::GetCurrentVersion() { return m_currentVersion; }

void CUpdater::LoadCurrentVersion() {
  std::wstring version;
  if (GetModuleFileVersion(version) && IsFourPartVersion(version)) m_currentVersion = version;
}

bool CUpdater::TakeGuard() {
  if (m_guard) return true;
  // The named mutex is held from the first successful check until the installer ends or this
  // object is destroyed; while it is held, another client sees ERROR_ALREADY_EXISTS and does not
  // check.
  HANDLE guard = CreateMutexW(nullptr, FALSE, kUpdateMutexName);
  if (!guard) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(guard);  // another client checks
    return false;
  }
  m_guard = guard;
  return true;
}

void CUpdater::CloseGuard() {
  if (!m_guard) return;
  CloseHandle(m_guard);
  m_guard = nullptr;
}

int CUpdater::CheckUpdate() {
  if (m_currentVersion.empty()) return 0;
  if (!TakeGuard()) return 0;
  // Only one check or download runs at a time; m_handled stops further checks once a package has
  // been applied.
  if (m_handled || m_pendingCheckId != 0 || m_pendingDownloadId != 0 || !m_client) return 0;
  const std::string address = GetVersionCheckUrl();
  if (!IsHttps(address)) {
    LOG(ERROR) << "update check refused: the version-check address does not begin with https://";
    return 0;
  }
  ks_utility::CSignaturedParamter parameters;
  // With the address ending in "?", the request goes to
  // "...zel_client_ver_check?cur_ver=20&platform=windows".
  parameters.AddParameter("cur_ver", "20");
  parameters.AddParameter("platform", "windows");
  HttpRequest request;
  request.type = REQUEST_GET;
  request.url = address + parameters.GetQueryString();
  m_pendingCheckId = m_client->Request(request, this);
  return m_pendingCheckId != 0 ? 1 : 0;
}

void CUpdater::OnRequestComplete(int id, const HttpResponse* response) {
  // Request ids are non-zero, so an id of 0 cannot match a pending slot that is 0.
  if (id == 0 || !response) return;
  if (id == m_pendingCheckId) {
    // Cleared before handling, so the answer can start a download.
    m_pendingCheckId = 0;
    OnCheckAnswer(*response);
  } else if (id == m_pendingDownloadId) {
    m_pendingDownloadId = 0;
    OnDownloadDone(*response);
  }
}

void CUpdater::OnCheckAnswer(const HttpResponse& response) {
  Json::Value answer;
  if (response.code != 0 || response.body.empty() || !ParseJson(response.body, &answer)) return;
  if (!answer.isObject()) return;
  const Json::Value& error = answer["error_code"];
  // error_code must be the integer 0 ("0" fails); update_flag passes as true, 1 or "1".
  if (!IsJsonInt(error) || error.asInt() != 0 || !IsTrue(answer["update_flag"])) return;
  const Json::Value& package = answer["package"];
  if (!package.isObject()) return;
  const Json::Value& file_name = package["file_name"];
  const Json::Value& cdn_url = package["cdn_url"];
  const Json::Value& new_ver_show = package["new_ver_show"];
  if (!file_name.isString() || !cdn_url.isString() || !IsJsonInt(package["new_ver"]) || !new_ver_show.isString()) {
    return;
  }
  const std::wstring version = Utf8ToWide(new_ver_show.asString());
  // The running version is on offer, so m_handled stops any further checks.
  if (CompareVersions(version, m_currentVersion) == 0) {
    m_handled = true;
    return;
  }

  if (RecentlyFailed(version)) {
    LOG(INFO) << "update " << WideToUtf8(version) << " skipped: its installer failed less than a day ago";
    return;
  }

  std::wstring saved_file;
  std::wstring saved_version;
  // The saved package is reused only when its version equals the offer, its file name equals
  // "file_name" and the file still exists.
  if (LoadDownloadedPackage(&saved_file, &saved_version) && CompareVersions(saved_version, version) == 0 &&
      GetLastPathComponent(saved_file) == Utf8ToWide(file_name.asString()) && FileExists(saved_file)) {
    m_packageFile = saved_file;
    m_packageVersion = saved_version;
    const DWORD error = ApplyUpdate();
    m_handled = true;
    if (error != ERROR_SUCCESS)
      ForgetPackage("the saved update package failed to start, error " + std::to_string(error));
    return;
  }

  const std::string url = cdn_url.asString();
  if (url.empty()) return;
  if (!IsHttps(url)) {
    LOG(ERROR) << "update package refused: its address does not begin with https://";
    return;
  }
  const std::wstring data = GetAppDataDir();
  if (data.empty()) return;
  // One new folder per download, named by the local time to the second; the package keeps the last
  // path part of the address as its name.
  const std::wstring folder =
      JoinPath(JoinPath(data, L"Download"), FormatLocalTime(L"%04d%02d%02d%02d%02d%02d"));
  CreateDirectoryRecursive(folder);
  m_packageFile = JoinPath(folder, GetLastPathComponent(Utf8ToWide(url)));
  m_packageVersion = version;
  HttpRequest request;
  request.type = REQUEST_DOWNLOAD;
  request.url = url;
  request.file = m_packageFile;
  m_pendingDownloadId = m_client->Request(request, this);
}

void CUpdater::OnDownloadDone(const HttpResponse& response) {
  if (response.code != 0) {
    DeletePackage();  // what the download wrote
    return;
  }
  const DWORD error = ApplyUpdate();
  m_handled = true;
  // The package is saved before a failure is handled, because ForgetPackage then empties those
  // same keys.
  SaveDownloadedPackage();
  if (error != ERROR_SUCCESS)
    ForgetPackage("the downloaded update package failed to start, error " + std::to_string(error));
}

bool CUpdater::LoadDownloadedPackage(std::wstring* file, std::wstring* version) const {
  CIniFile* settings = Settings();
  if (!settings) return false;
  *file = settings->GetString(kUpdateFileKey);
  *version = settings->GetString(kUpdateVersionKey);
  if (!FileExists(*file)) file->clear();
  if (!IsFourPartVersion(*version)) version->clear();
  // True only when both the file exists and the version has four parts.
  return !file->empty() && !version->empty();
}

void CUpdater::SaveDownloadedPackage() {
  CIniFile* settings = Settings();
  if (!settings) return;
  settings->WriteString(kUpdateFileKey, m_packageFile);
  settings->WriteString(kUpdateVersionKey, m_packageVersion);
}

void CUpdater::ForgetPackage(const std::string& reason) {
  LOG(ERROR) << reason << "; the package is deleted and its version is not tried again for a day.";
  if (CIniFile* settings = Settings()) {
    settings->WriteString(kUpdateFileKey, L"");
    settings->WriteString(kUpdateVersionKey, L"");
    // m_packageVersion must be read here, before DeletePackage clears it.
    settings->WriteString(kFailedVersionKey, m_packageVersion);
    settings->WriteString(kFailedTimeKey, std::to_wstring(CurrentUnixTime()));
  }
  DeletePackage();
}

void CUpdater::DeletePackage() {
  if (!m_packageFile.empty()) {
    DeleteFileW(m_packageFile.c_str());
    std::wstring folder = GetParentDirectory(m_packageFile);
    // GetParentDirectory's result ends in a separator, which RemoveDirectoryW must not get; the
    // folder is removed only when it is empty.
    if (!folder.empty()) folder.pop_back();  // the separator
    RemoveDirectoryW(folder.c_str());         // only when nothing else is in it
  }
  m_packageFile.clear();
  m_packageVersion.clear();
}

bool CUpdater::RecentlyFailed(const std::wstring& version) const {
  CIniFile* settings = Settings();
  if (!settings) return false;
  const std::wstring failed = settings->GetString(kFailedVersionKey);
  if (failed.empty() || CompareVersions(failed, version) != 0) return false;
  const std::wstring time = settings->GetString(kFailedTimeKey);
  wchar_t* end = nullptr;
  const long long when = std::wcstoll(time.c_str(), &end, 10);
  // A time that is empty or has trailing characters does not hold the version back.
  if (time.empty() || *end != L'\0') return false;
  // A time ahead of the clock (the clock went back) does not hold the version.
  const int64_t since = CurrentUnixTime() - when;
  // If it failed at T, a check at T+3600 gives 3600 < 86400 and is skipped, while a check at
  // T+90000 offers it again.
  return since >= 0 && since < kFailedVersionPause;
}

std::wstring CUpdater::FindInstalledVersion() const {
  const std::wstring launcher = GetLauncherPath();
  if (launcher.empty()) return std::wstring();
  // The version is already installed when "<launcher folder>/<package version>/" holds the client
  // program.
  const std::wstring client = JoinPath(JoinPath(GetParentDirectory(launcher), m_packageVersion), kClientExeName);
  return FileExists(client) ? client : std::wstring();
}

DWORD CUpdater::ApplyUpdate() {
  if (!FindInstalledVersion().empty()) {
    if (m_receiver) m_receiver->OnUpdateReady();
    return ERROR_SUCCESS;
  }
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  // Asks for the process handle so the installer can be watched; when none is returned, no timer
  // starts, and the guard and m_handled stay as they are.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = m_packageFile.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    const DWORD error = GetLastError();
    // Always returns a non-zero code, so the caller treats the failure as one.
    return error != ERROR_SUCCESS ? error : static_cast<DWORD>(ERROR_INVALID_FUNCTION);
  }
  m_installerProcess = info.hProcess;
  if (m_installerProcess && m_dispatcher) {
    m_dispatcher->StartTimer(TIMER_INSTALLER_WATCH, TIMER_INSTALLER_WATCH_PERIOD_MS, this);
  }
  return ERROR_SUCCESS;
}

void CUpdater::WatchInstaller() {
  // A zero timeout only polls; the timer calls again until the process has ended.
  if (!m_installerProcess || WaitForSingleObject(m_installerProcess, 0) != WAIT_OBJECT_0) return;
  DWORD code = 0;
  GetExitCodeProcess(m_installerProcess, &code);
  CloseHandle(m_installerProcess);
  m_installerProcess = nullptr;
  // Releasing the guard and clearing m_handled lets this or another client check again.
  CloseGuard();
  if (m_dispatcher) m_dispatcher->StopTimer(TIMER_INSTALLER_WATCH);
  m_handled = false;
  // Exit code 0 keeps the saved package keys; any other code deletes the package and holds its
  // version for a day.
  if (code != 0) ForgetPackage("update package ended with code " + std::to_string(code));
}

void CUpdater::OnMessage(UINT id, WPARAM, LPARAM) {
  if (id == TIMER_UPDATE_CHECK) {
    CheckUpdate();
  } else if (id == TIMER_INSTALLER_WATCH) {
    WatchInstaller();
  } else if (id == MSG_UPDATE_DONE) {
    if (m_receiver) m_receiver->OnUpdateReady();
    m_handled = true;
  }
}
