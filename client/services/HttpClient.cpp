/*
 * Runs each request on its own worker thread. Request builds an HttpTask and starts the worker for
 * its kind: DownloadWorker for downloads, FtpUploadWorker for FTP uploads and HttpWorker for the
 * rest. Each worker drives one libcurl easy handle through Perform, writes its outcome into the
 * task and posts WM_HTTP_COMPLETE with the task id to the dispatcher window. OnMessage then runs
 * on the user-interface thread, takes the task out of m_pending, hands the receiver an
 * HttpResponse and frees the task. The task's stop flag and multi handle let CancelReceiver and
 * TerminateAll end a transfer early, and Init must succeed before any request starts.
 */
#include "base/Logging.h"

#include "services/HttpClient.h"

#include <windows.h>
#include <winhttp.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>
#include <mutex>

#include "base/DispatcherIds.h"
#include "base/LogMask.h"
#include "base/common/Md5.h"
#include "base/common/Utf8.h"

// Belongs to m_pending while its worker runs and is freed by OnMessage or TerminateAll. The worker
// writes code, elapsedMs and the buffer, and the user-interface thread reads them only after the
// completion message or after waiting for the thread.
struct HttpTask {
  HttpRequest request;
  std::unique_ptr<char[]> responseBuffer;  // HttpWorker kinds only
  size_t received = 0;                     // bytes the server sent, also those that did not fit
  // Stays 2 unless the worker reaches its success case; 1 marks an answer that did not fit the
  // buffer.
  int code = 2;
  int elapsedMs = -1;
  HANDLE thread = nullptr;
  int id = 0;
  IAsyncHttpClient::IEventReceiver* receiver = nullptr;
  HWND completionWindow = nullptr;
  std::string caFile;
  HttpTransferLimits limits = CHttpClient::kTransferLimits;

  // Stopping: set by the user-interface thread, seen by the worker's transfer loop.
  std::atomic<bool> stop{false};
  // Guards multi, so Stop never wakes a multi handle that Perform is cleaning up.
  std::mutex multiMutex;
  CURLM* multi = nullptr;  // the transfer that runs now, for waking it

  // Called on the user-interface thread. The flag ends Perform's loop at its next check, and the
  // wakeup cuts short the poll of up to 1000 ms instead of letting it run out.
  void Stop() {
    stop = true;
    std::lock_guard<std::mutex> lock(multiMutex);
    if (multi) curl_multi_wakeup(multi);
  }
};

namespace {

// CollectResponse copies a chunk only while the total stays below this size, so the zeroed buffer
// always keeps a NUL at its end. Example: after 102000 bytes, a 500-byte chunk makes 102500, is
// not copied and gives code 1.
constexpr size_t kResponseBufferSize = 102400;

// Runs one transfer of the easy handle as curl_easy_perform would, but wakes
// up and gives CURLE_ABORTED_BY_CALLBACK as soon as the task is stopped.
CURLcode Perform(HttpTask* task, CURL* curl) {
  // A fresh multi handle on each call, because FtpUploadWorker runs the same easy handle through
  // Perform several times.
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi, curl);
  {
    std::lock_guard<std::mutex> lock(task->multiMutex);
    task->multi = multi;
  }
  // Stays ABORTED_BY_CALLBACK when the task is stopped before or during the loop.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  while (!task->stop) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    // With nothing running, the single message for the one easy handle carries its result.
    if (running == 0) {
      int left = 0;
      CURLMsg* msg = curl_multi_info_read(multi, &left);
      result = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_FAILED_INIT;
      break;
    }
    // Waits for socket activity for at most 1000 ms, or less when Stop wakes it, then checks the
    // stop flag again.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  {
    // Cleared before cleanup so a later Stop finds no handle to wake.
    std::lock_guard<std::mutex> lock(task->multiMutex);
    task->multi = nullptr;
  }
  curl_multi_remove_handle(multi, curl);
  curl_multi_cleanup(multi);
  return result;
}

// The proxy from the user's Internet Explorer settings as UTF-8, or an empty string when none is
// set or the query fails. The automatic configuration address and the bypass list are freed
// unused.
std::string GetIeProxy() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    DWORD error = GetLastError();
    LOG(INFO) << "WinHttpGetIEProxyConfigForCurrentUser failed with the following error number: " << error;
    switch (error) {
      case ERROR_FILE_NOT_FOUND: LOG(INFO) << "The error is ERROR_FILE_NOT_FOUND"; break;
      case ERROR_WINHTTP_INTERNAL_ERROR: LOG(INFO) << "ERROR_WINHTTP_INTERNAL_ERROR"; break;
      case ERROR_NOT_ENOUGH_MEMORY: LOG(INFO) << "ERROR_NOT_ENOUGH_MEMORY"; break;
      default: LOG(INFO) << "Look up error in header file."; break;
    }
    return std::string();
  }
  GlobalFree(config.lpszAutoConfigUrl);
  GlobalFree(config.lpszProxyBypass);
  std::string proxy;
  if (config.lpszProxy) {
    proxy = WideToUtf8(config.lpszProxy);
    LOG(INFO) << "AutoConfigURL (MyProxyConfig.lpszProxy) is: " << MaskSecrets(proxy);
    GlobalFree(config.lpszProxy);
  }
  return proxy;
}

// Options every transfer shares.
void SetCommonOptions(CURL* curl, const HttpTask* task) {
  curl_easy_setopt(curl, CURLOPT_URL, task->request.url.c_str());
  // Read again for every transfer, so a changed proxy setting applies to the next request.
  std::string proxy = GetIeProxy();
  if (!proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());  // libcurl copies it
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A stopped transfer leaves a hanging name lookup to its thread instead of
  // waiting for it: the client's destruction must not block the quit.
  curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
}

// Only the scheme that the address names in lower case; other schemes fail.
// HTTPS verifies the server's certificate and host name.
void SetSchemeOptions(CURL* curl, const HttpTask* task) {
  const bool https = task->request.url.compare(0, 5, "https") == 0;
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
  if (https && !task->caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, task->caFile.c_str());
}

// An aborted transfer completes like any failed one (code 2).
void SetTimeLimits(CURL* curl, const HttpTask* task) {
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, task->limits.connectMs);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, task->limits.lowSpeedSeconds);
}

// Unsigned DWORD subtraction keeps the difference right across a wrap of GetTickCount.
int TicksSince(DWORD start) { return static_cast<int>(GetTickCount() - start); }

// Claims every byte, so libcurl never counts the unwanted data as a write failure.
size_t DiscardData(char*, size_t size, size_t count, void*) { return size * count; }

// Keeps what fits into the response buffer and counts everything.
size_t CollectResponse(char* data, size_t size, size_t count, void* user) {
  auto* task = static_cast<HttpTask*>(user);
  size_t n = size * count;
  if (task->received + n < kResponseBufferSize) std::memcpy(task->responseBuffer.get() + task->received, data, n);
  task->received += n;
  return n;
}

// Posts the completion; the worker touches nothing after it.
DWORD Complete(HttpTask* task) {
  // The task id travels in wParam for OnMessage to look up in m_pending; the task may be freed as
  // soon as that message is handled.
  PostMessageW(task->completionWindow, WM_HTTP_COMPLETE, static_cast<WPARAM>(task->id), 0);
  return 0;
}

DWORD WINAPI HttpWorker(LPVOID param) {
  auto* task = static_cast<HttpTask*>(param);
  CURL* curl = curl_easy_init();
  // Without a handle the code stays 2, and the receiver still hears of the failure.
  if (!curl) return Complete(task);
  curl_slist* headers = nullptr;
  curl_mime* form = nullptr;
  switch (task->request.type) {
    case REQUEST_GET:
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      break;
    case REQUEST_JSON_POST:
      // The header list and the posted text must stay alive until the transfer ends, because
      // libcurl keeps the POSTFIELDS pointer; the text lives in the task.
      headers = curl_slist_append(nullptr, "Content-Type: application/json");
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, task->request.post.c_str());
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      break;
    case REQUEST_UPLOAD_FORM: {
      // A multipart form of three fields: op=upload, the file under filecontent and insertOnly=0.
      form = curl_mime_init(curl);
      curl_mimepart* part = curl_mime_addpart(form);
      curl_mime_name(part, "op");
      curl_mime_data(part, "upload", CURL_ZERO_TERMINATED);
      part = curl_mime_addpart(form);
      curl_mime_name(part, "filecontent");
      curl_mime_filedata(part, WideToUtf8(task->request.file).c_str());  // a missing file fails the transfer
      part = curl_mime_addpart(form);
      curl_mime_name(part, "insertOnly");
      curl_mime_data(part, "0", CURL_ZERO_TERMINATED);
      curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
      break;
    }
    // Downloads and FTP uploads never arrive here, because Request gives them their own workers;
    // any other type runs with libcurl's default method.
    default:
      break;
  }
  SetCommonOptions(curl, task);
  SetSchemeOptions(curl, task);
  SetTimeLimits(curl, task);
  // The write callback receives the task, which owns the buffer of every kind that uses this
  // worker.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectResponse);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, task);

  DWORD start = GetTickCount();
  CURLcode result = Perform(task, curl);
  task->elapsedMs = TicksSince(start);
  LOG(INFO) << "curl HttpWorker result: " << result;
  // A failed transfer keeps code 2. A successful one gives 1 when the whole answer reached 102400
  // bytes, because the body would be cut, and 0 otherwise.
  if (result == CURLE_OK) task->code = task->received >= kResponseBufferSize ? 1 : 0;

  // Freed only after Perform, because the form and the header list must outlive the transfer;
  // freeing a null form or list does nothing.
  curl_mime_free(form);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return Complete(task);
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  // libcurl passes size 1, so the item count is also the byte count; a short write fails the
  // transfer.
  return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

std::wstring ToLower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
  return text;
}

DWORD WINAPI DownloadWorker(LPVOID param) {
  auto* task = static_cast<HttpTask*>(param);
  const std::string path = WideToUtf8(task->request.file);
  // The file is created or emptied before the transfer; if it or the handle cannot be opened, the
  // code stays 2.
  FILE* file = std::fopen(path.c_str(), "wb");
  CURL* curl = curl_easy_init();
  if (file && curl) {
    SetCommonOptions(curl, task);
    SetSchemeOptions(curl, task);
    SetTimeLimits(curl, task);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    DWORD start = GetTickCount();
    CURLcode result = Perform(task, curl);
    task->elapsedMs = TicksSince(start);
    // Closed before the existence check and the MD5, so the hash reads every written byte.
    std::fclose(file);
    file = nullptr;
    LOG(INFO) << "curl Download result: " << result;
    // Only a success status is the file: an error page or a redirect is not.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (result == CURLE_OK && status >= 200 && status <= 299 &&
        GetFileAttributesW(task->request.file.c_str()) != INVALID_FILE_ATTRIBUTES) {
      // Upper- and lower-case hex digits match, and an empty md5 skips the check.
      bool matches = task->request.md5.empty() || ToLower(FileMd5Hex(task->request.file)) == ToLower(task->request.md5);
      if (matches) task->code = 0;
    }
  }
  if (curl) curl_easy_cleanup(curl);
  // Reached with the file still open only when curl_easy_init failed.
  if (file) std::fclose(file);
  return Complete(task);
}

// Shared by the header and read callbacks of one FTP upload.
struct FtpState {
  FILE* file = nullptr;
  curl_off_t remoteSize = -1;  // from the last size query; -1 when it gave none
};

size_t ReadLocalFile(char* buffer, size_t size, size_t count, void* user) {
  FILE* file = static_cast<FtpState*>(user)->file;
  size_t n = std::fread(buffer, size, count, file);
  // A read error aborts the upload; fread giving 0 at the end of the file ends it normally.
  return std::ferror(file) ? CURL_READFUNC_ABORT : n;
}

// libcurl reports the size of a remote file as a "Content-Length: <n>" line.
size_t ReadSizeHeader(char* data, size_t size, size_t count, void* user) {
  size_t n = size * count;
  char line[128];
  // The header data carries no NUL, so at most 127 bytes go into a terminated local line. Example:
  // "Content-Length: 4096" sets remoteSize to 4096, and other lines leave it as it was.
  size_t len = std::min(n, sizeof line - 1);
  std::memcpy(line, data, len);
  line[len] = '\0';
  long long value = 0;
  if (std::sscanf(line, "Content-Length: %lld\n", &value) == 1 && value >= 0)
    static_cast<FtpState*>(user)->remoteSize = value;
  return n;
}

// Uploads the file in up to three attempts; after a failed one it resumes from the size of the
// server's copy instead of starting over.
DWORD WINAPI FtpUploadWorker(LPVOID param) {
  auto* task = static_cast<HttpTask*>(param);
  CURL* curl = curl_easy_init();
  if (!curl) return Complete(task);
  FtpState state;
  state.file = std::fopen(WideToUtf8(task->request.file).c_str(), "rb");
  if (!state.file) {
    curl_easy_cleanup(curl);
    return Complete(task);
  }
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  // timeout is the limit in seconds for each server response; 0 keeps libcurl's own.
  if (task->request.timeout != 0) curl_easy_setopt(curl, CURLOPT_FTP_RESPONSE_TIMEOUT, long{task->request.timeout});
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReadSizeHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadLocalFile);
  curl_easy_setopt(curl, CURLOPT_READDATA, &state);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardData);
  curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // Only the common options: the scheme restriction and the HTTP time limits are not set for FTP.
  SetCommonOptions(curl, task);

  DWORD start = GetTickCount();
  CURLcode result = CURLE_OK;
  // Example: a 10000-byte file fails after 4096 bytes reached the server; attempt 2 reads the size
  // 4096, seeks there and appends the remaining 5904 bytes. A failed size query uses up its
  // attempt, and a stop ends the loop before the next one.
  for (int attempt = 1; attempt <= 3 && !task->stop; ++attempt) {
    if (attempt > 1) {
      // Ask for the size of the server's copy and append the rest of the file to it.
      state.remoteSize = -1;
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
      curl_easy_setopt(curl, CURLOPT_HEADER, 1L);
      result = Perform(task, curl);
      curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
      curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
      curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);  // NOBODY turned the handle into a download
      // A failed query, a missing size or a failed seek skips this attempt's upload; a query that
      // succeeded but gave no size still leaves a failing result.
      if (result != CURLE_OK || state.remoteSize < 0 ||
          std::fseek(state.file, static_cast<long>(state.remoteSize), SEEK_SET) != 0) {
        if (result == CURLE_OK) result = CURLE_FTP_COULDNT_RETR_FILE;
        continue;
      }
    }
    // Attempt 1 overwrites the remote file; later attempts append to it.
    curl_easy_setopt(curl, CURLOPT_APPEND, attempt > 1 ? 1L : 0L);
    // Emptied so that the log shows only this attempt's error text.
    error[0] = '\0';
    result = Perform(task, curl);
    if (result == CURLE_OK) break;
    LOG(ERROR) << "Ftp upload failed[" << GetLastError() << "]: " << MaskSecrets(error);
  }
  std::fclose(state.file);
  task->elapsedMs = TicksSince(start);
  // A task stopped after a successful transfer still reports code 2.
  if (result == CURLE_OK && !task->stop) task->code = 0;
  curl_easy_cleanup(curl);
  return Complete(task);
}

}  // namespace

// Every worker is waited for before the dispatcher goes, so none posts to a destroyed window.
CHttpClient::~CHttpClient() {
  TerminateAll();
  delete m_dispatcher;
}

// m_dispatcher is set only on success, so Request returns 0 until Init has succeeded; libcurl's
// global setup runs only in the first successful call.
int CHttpClient::Init() {
  if (m_dispatcher) return 1;
  auto* dispatcher = new CMessageDispatcher();
  if (!dispatcher->Create() || !dispatcher->RegisterMessage(WM_HTTP_COMPLETE, this)) {
    delete dispatcher;
    return 0;
  }
  curl_global_init(CURL_GLOBAL_WIN32);
  m_dispatcher = dispatcher;
  return 1;
}

int CHttpClient::Request(const HttpRequest& request, IEventReceiver* receiver) {
  // An id is used up even when the request does not start; ids start at 1, so 0 stays free to mean
  // failure.
  const int id = m_nextId++;
  LOG(INFO) << "Request:"
            << "\n\tid: " << id << "\n\turl: " << MaskSecrets(request.url) << "\n\ttype: " << static_cast<int>(request.type)
            << "\n\tpost: " << MaskSecrets(request.post);
  if (!m_dispatcher) return 0;

  // From here the task is the client's: it is freed here when the thread cannot start, and
  // otherwise by OnMessage or TerminateAll.
  auto* task = new HttpTask;
  task->request = request;
  task->id = id;
  task->receiver = receiver;
  task->completionWindow = m_dispatcher->GetHWND();
  task->caFile = m_caFile;
  task->limits = m_limits;
  LPTHREAD_START_ROUTINE worker = HttpWorker;
  if (request.type == REQUEST_DOWNLOAD) {
    worker = DownloadWorker;
  } else if (request.type == REQUEST_FTP_UPLOAD) {
    worker = FtpUploadWorker;
  } else {
    // Only the in-memory kinds get the zeroed response buffer; download and FTP answers leave the
    // body empty.
    task->responseBuffer.reset(new char[kResponseBufferSize]());
  }
  // Started suspended: the worker runs only once its task is in m_pending.
  task->thread = CreateThread(nullptr, 0, worker, task, CREATE_SUSPENDED, nullptr);
  if (!task->thread) {
    delete task;
    return 0;
  }
  m_pending[id] = task;
  ResumeThread(task->thread);
  return id;
}

void CHttpClient::CancelReceiver(IEventReceiver* receiver) {
  if (!receiver) return;  // requests without a receiver are not anyone's to stop
  // The task stays in m_pending; its worker still posts the completion, and OnMessage then frees
  // it without a callback because receiver is null.
  for (auto& [id, task] : m_pending) {
    if (task->receiver == receiver) {
      task->receiver = nullptr;
      task->Stop();
    }
  }
}

void CHttpClient::OnMessage(UINT id, WPARAM wParam, LPARAM) {
  if (id != WM_HTTP_COMPLETE) return;
  // Completions of tasks that TerminateAll has already removed find nothing and are ignored.
  auto it = m_pending.find(static_cast<int>(wParam));
  if (it == m_pending.end()) return;
  // The unique_ptr frees the task when OnMessage returns, after the receiver's call.
  std::unique_ptr<HttpTask> task(it->second);
  m_pending.erase(it);

  HttpResponse response;
  response.code = task->code;
  response.elapsedMs = task->elapsedMs;
  if (task->responseBuffer) response.body = task->responseBuffer.get();  // up to the first NUL

  if (response.code == 0) {
    OutputDebugStringW((Utf8ToWide(MaskSecrets(response.body)) + L"\n").c_str());
  } else {
    if (response.code == 1) OutputDebugStringW(L"response is too long\n");
    OutputDebugStringW(L"request error\n");
  }
  LOG(INFO) << "response:"
            << "\n\tbid: " << task->id << "\n\tresponse: " << MaskSecrets(response.body) << "\n\tcode: " << response.code
            << "\n\telapse: " << response.elapsedMs;
  // response lives in this stack frame, so the receiver may use it only during the call.
  if (task->receiver) task->receiver->OnRequestComplete(task->id, &response);
  CloseHandle(task->thread);
}

void CHttpClient::TerminateAll() {
  // Every task is stopped first, so the transfers wind down together, and only then are they
  // waited for one by one.
  for (auto& [id, task] : m_pending) {
    task->receiver = nullptr;
    task->Stop();
  }
  for (auto& [id, task] : m_pending) {
    WaitForSingleObject(task->thread, INFINITE);
    CloseHandle(task->thread);
    delete task;
  }
  // Completion messages these workers have already posted then find no task in OnMessage.
  m_pending.clear();
}
