/*
 * Uploads this agent's log folder when the log-upload service asks for it, asking on each
 * TIMER_LOG_UPLOAD_CHECK tick. A "res.upload" of 1 in the answer makes StartUpload build a task
 * and start a zip thread. That thread copies the folder, zips the copy and posts WM_LOG_ZIP_DONE,
 * and OnMessage then joins it and hands the archive to the FTP uploader. StopAll sets every task's
 * stop flag and wakes threads held by the gate, so stopped threads delete what they made and post
 * nothing. Every zip thread and the static test seams share one gate, which can hold threads at a
 * chosen step.
 */
#include "base/Logging.h"

#include "services/LogUploader.h"

#include <shlwapi.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/DataFolders.h"
#include "base/DispatcherIds.h"
#include "app/MainContext.h"
#include "base/common/PathUtil.h"
#include "base/common/TimeText.h"
#include "base/common/Utf8.h"
#include "base/common/Zip.h"

namespace {

// Holds zip threads at one step for tests; the program never sets a step.
struct ZipGate {
  // Guards step, held and every task's stop flag, so a stop or release cannot slip between a
  // thread's check and its wait.
  std::mutex mutex;
  std::condition_variable changed;
  // -1 holds no step; otherwise a LogZipStep value.
  int step = -1;
  // Number of threads now waiting at the held step; WaitUntilZipThreadHeld waits for it to rise
  // above 0.
  int held = 0;
};

// One function-local gate shared by all zip threads and the static test methods.
ZipGate& Gate() {
  static ZipGate gate;
  return gate;
}

// Waits while the gate holds this step; true when the task is to stop.
bool Stopped(LogUploadTask* task, LogZipStep step) {
  ZipGate& gate = Gate();
  std::unique_lock<std::mutex> lock(gate.mutex);
  // StopAll sets stop under this same mutex before notifying, so a thread either sees stop here or
  // is woken from the wait.
  if (gate.step == static_cast<int>(step) && !task->stop) {
    ++gate.held;
    // Wakes WaitUntilZipThreadHeld, which waits on the same condition for held > 0.
    gate.changed.notify_all();
    gate.changed.wait(lock, [&] { return gate.step != static_cast<int>(step) || task->stop; });
    --gate.held;
  }
  // Returned even when no hold applies, so each step is also a stop check.
  return task->stop;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

DWORD WINAPI LogZipThreadProc(LPVOID param) {
  auto* task = static_cast<LogUploadTask*>(param);
  // The copy sits beside the log folder under zipName: for a log folder ".../log" and zipName "Z",
  // the copy is ".../Z" and the archive ".../Z.zip".
  const std::wstring copyFolder = JoinPath(GetUpperDirectory(task->logFolder), task->zipName);
  const std::wstring archive = copyFolder + L".zip";
  // A stopped thread removes the copy and any archive and returns without posting; StopAll joins
  // it and deletes the task.
  const auto abandon = [&] {
    DeleteDirectory(copyFolder, true);
    DeleteFileW(archive.c_str());
    return DWORD{0};
  };
  if (Stopped(task, LogZipStep::kBeforeCopy)) return abandon();
  if (CopyFolder(task->logFolder, copyFolder)) {
    if (Stopped(task, LogZipStep::kBeforeZip)) return abandon();
    // ZipFolder's result is not used; its callback is the between-entries stop check, and stop is
    // tested again next.
    ZipFolder(copyFolder, [task] { return Stopped(task, LogZipStep::kBetweenEntries); });
    if (task->stop) return abandon();
    // zipPath is set only when the archive exists; otherwise it stays empty and OnMessage still
    // starts an upload.
    if (PathFileExistsW(archive.c_str())) {
      task->zipPath = archive;
    } else {
      LOG(ERROR) << "[UPLOAD LOG] 压缩文件不存在:" << WideToUtf8(archive);
    }
  }
  // Also after a failed copy: what it left is not kept.
  DeleteDirectory(copyFolder, true);
  // The post is the thread's last use of task, because the user-interface thread may delete the
  // task once it has joined the thread.
  PostMessageW(task->window, WM_LOG_ZIP_DONE, static_cast<WPARAM>(task->taskId), 0);
  return 0;
}

int CCheckLogUploadRequester::Check() {
  LoginInfo login;
  if (!CMainContext::GetInstance()->GetLoginInfo(&login)) return 0;
  // For uid 7 and unit 3 this gives "ZEL_UID_7,ZEL_UNITID_3,ZEL_TICKET_" followed by the ticket;
  // FormatLogUploadCheckUrl percent-encodes it.
  const std::wstring account = L"ZEL_UID_" + std::to_wstring(login.uid) + L",ZEL_UNITID_" +
                               std::to_wstring(login.unit_id) + L",ZEL_TICKET_" + login.ticket.ToWString();
  HttpRequest request;
  request.url = FormatLogUploadCheckUrl(account);
  request.type = REQUEST_GET;
  return Send(request);
}

void CCheckLogUploadRequester::OnResponse(int, bool ok, const Json::Value& answer) {
  // Only the JSON integers count: not 1.0, true or "1".
  if (!ok || !answer.isObject()) return;
  const Json::Value& code = answer["code"];
  // {"code":0,"res":{"upload":1}} starts an upload; a "code" of "0" or an "upload" of true does
  // not.
  if (!IsJsonInt(code) || code.asInt() != 0 || !answer.isMember("res")) return;
  const Json::Value& res = answer["res"];
  if (!res.isObject()) return;
  const Json::Value& upload = res["upload"];
  if (IsJsonInt(upload) && upload.asInt() == 1) m_owner->StartUpload();
}

CLogUploader::CLogUploader(CMessageDispatcher* dispatcher, const std::string& ftpBaseUrl)
    : m_checker(this), m_dispatcher(dispatcher), m_ftpBaseUrl(Utf8ToWide(ftpBaseUrl)) {
  // Without a dispatcher there is no timer, and StartUpload refuses to run, so nothing is ever
  // uploaded.
  if (m_dispatcher) {
    m_dispatcher->StartTimer(TIMER_LOG_UPLOAD_CHECK, TIMER_LOG_UPLOAD_CHECK_PERIOD_MS, this);
    m_dispatcher->RegisterMessage(WM_LOG_ZIP_DONE, this);
  }
}

CLogUploader::~CLogUploader() { StopAll(); }

void CLogUploader::StopAll() {
  // A WM_LOG_ZIP_DONE still queued then finds no receiver.
  if (m_dispatcher) m_dispatcher->RemoveReceiver(this);
  // Nulling the dispatcher also makes any later StartUpload return at once.
  m_dispatcher = nullptr;
  {
    // Setting stop under the gate mutex keeps a thread from missing it between its check and its
    // wait.
    std::lock_guard<std::mutex> lock(Gate().mutex);
    for (auto& [id, task] : m_tasks) task->stop = true;
  }
  Gate().changed.notify_all();
  // Joins every thread, stopped or finished, and frees its task; messages those threads already
  // posted find no receiver.
  for (auto& [id, task] : m_tasks) {
    WaitForSingleObject(task->thread, INFINITE);
    CloseHandle(task->thread);
    delete task;
  }
  m_tasks.clear();
}

void CLogUploader::StartUpload() {
  LoginInfo login;
  // Login is needed because the archive name carries the uid.
  if (!CMainContext::GetInstance()->GetLoginInfo(&login) || !m_dispatcher) return;
  const std::wstring logFolder = GetDataSubDir(L"log");
  if (!IsFolder(logFolder)) {
    LOG(ERROR) << "[UPLOAD LOG] 上传文件夹不存在:" << WideToUtf8(logFolder);
    return;
  }
  auto* task = new LogUploadTask;
  task->logFolder = logFolder;
  // For uid 42 this gives "log_" + 15 characters of local time to the second + "_ZEL_UID_42".
  task->zipName = L"log_" + FormatLocalTime(L"%04d%02d%02d_%02d%02d%02d") + L"_ZEL_UID_" + std::to_wstring(login.uid);
  task->taskId = m_nextTaskId++;
  task->window = m_dispatcher->GetHWND();
  // Created suspended and resumed only after the task is in m_tasks, so StopAll can find every
  // thread that runs.
  task->thread = CreateThread(nullptr, 0, LogZipThreadProc, task, CREATE_SUSPENDED, nullptr);
  if (!task->thread) {
    delete task;
    return;
  }
  m_tasks[task->taskId] = task;
  LOG(INFO) << "[UPLOAD LOG " << login.uid << "] start copy and zip: " << task->taskId;
  ResumeThread(task->thread);
}

void CLogUploader::OnMessage(UINT id, WPARAM wParam, LPARAM) {
  if (id == TIMER_LOG_UPLOAD_CHECK) {
    m_checker.Check();
    return;
  }
  if (id != WM_LOG_ZIP_DONE) return;
  // A task id that is not in m_tasks, such as one already handled, is ignored.
  const auto it = m_tasks.find(static_cast<int>(wParam));
  if (it == m_tasks.end()) return;
  LogUploadTask* task = it->second;
  m_tasks.erase(it);
  // The post was the thread's last act.
  WaitForSingleObject(task->thread, INFINITE);
  CloseHandle(task->thread);
  // An empty zipPath is sent all the same and fails in the FTP worker.
  const std::wstring address =
      m_ftpBaseUrl + L"/" + FormatLocalDate(L"%04d-%02d-%02d") + L"/" + GetLastPathComponent(task->zipPath);
  const int requestId = m_ftp.Upload(address, task->zipPath, true, this);
  LOG(INFO) << "[UPLOAD LOG] start ftp upload: " << requestId;
  // The thread has ended and its handle is closed, so nothing else refers to the task.
  delete task;
}

void CLogUploader::OnRequestComplete(int id, const HttpResponse* response) {
  // Only a success is logged; a failed transfer leaves no record here.
  if (response->code == 0) LOG(INFO) << "[UPLOAD LOG] Upload log success: " << id;
}

void CLogUploader::HoldZipThreadsAt(LogZipStep step) {
  std::lock_guard<std::mutex> lock(Gate().mutex);
  // Applies to threads that reach the step from now on; a thread already past it is not held.
  Gate().step = static_cast<int>(step);
}

void CLogUploader::ReleaseZipThreads() {
  {
    std::lock_guard<std::mutex> lock(Gate().mutex);
    // Clearing the step before notifying makes each waiting thread's predicate true when it wakes.
    Gate().step = -1;
  }
  Gate().changed.notify_all();
}

bool CLogUploader::WaitUntilZipThreadHeld(uint64_t timeout_ms) {
  ZipGate& gate = Gate();
  std::unique_lock<std::mutex> lock(gate.mutex);
  // False when no thread came to wait within timeout_ms.
  return gate.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return gate.held > 0; });
}
