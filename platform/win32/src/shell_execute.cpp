// ShellExecuteW and ShellExecuteExW: the record of each call, then the
// shell's answer for its target; both start programs.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cwctype>
#include <mutex>

#include "internal.h"
#include "process_object.h"
#include "shell_execute_state.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/thread.h"

namespace win32::internal {
namespace {

struct Shell {
  std::mutex mutex;
  std::vector<ShellExecuteRecord> records;
  int failure = 0;
};

Shell& ShellState() {
  static Shell* shell = new Shell;
  return *shell;
}

constexpr int kSuccess = 42;  // any value above 32

std::wstring Text(LPCWSTR text) { return text ? text : L""; }

// Records the call; returns the failure the driver set, else 0.
int Record(ShellExecuteRecord record) {
  Shell& shell = ShellState();
  std::lock_guard<std::mutex> lock(shell.mutex);
  shell.records.push_back(std::move(record));
  return shell.failure;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash == 0 ? 1 : slash);
}

// Programs carry no suffix here: a regular file that may be executed, or one
// without an extension, is a program.
bool IsProgram(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const size_t name = path.find_last_of('/') + 1;
  return ::access(path.c_str(), X_OK) == 0 || path.find('.', name) == std::string::npos;
}

// Default handlers and no blocked signal, as a freshly started program has
// (the caller may block or ignore some); async-signal-safe.
void RestoreDefaultSignals() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  ::sigemptyset(&action.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &action, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Starts the program in a session of its own and not as the caller's child,
// so that it outlives the caller, which does not wait for it. No arguments,
// the caller's working folder and environment, standard input from /dev/null
// and no other inherited handles. 0, or the errno of the failed start.
int StartDetached(const std::string& path) {
  // The program's copy of the write side closes when it runs; a failed start
  // writes its errno instead.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  const pid_t middle = ::fork();
  if (middle == 0) {
    // Only async-signal-safe calls here: the caller may run other threads.
    ::setsid();
    const pid_t child = ::fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_RDONLY);
      if (null > 0) {
        ::dup2(null, 0);
        ::close(null);
      }
      ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
      RestoreDefaultSignals();
      ::execve(argv[0], argv, environ);
      const int error = errno;
      [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    if (child < 0) ::_exit(errno);
    ::close(report[1]);
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n != sizeof error) ::_exit(0);
    // The failed child ends here rather than as an orphan.
    ::waitpid(child, nullptr, 0);
    ::_exit(error);
  }
  const int fork_error = errno;
  ::close(report[0]);
  ::close(report[1]);
  if (middle < 0) return fork_error;
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : ECHILD;
}

// Starts a program; SE_ERR_FNF when it cannot be executed.
int Start(const std::string& path) {
  const int error = StartDetached(path);
  if (error == 0) return kSuccess;
  SetLastError(ErrorFromErrno(error, path));
  return SE_ERR_FNF;
}

bool EndsWithExe(const std::wstring& file) {
  if (file.size() < 4) return false;
  std::wstring suffix = file.substr(file.size() - 4);
  for (wchar_t& c : suffix) c = static_cast<wchar_t>(std::towlower(c));
  return suffix == L".exe";
}

// ShellExecuteExW's program: a regular file with an execute bit or a name
// ending in ".exe" (which gets the owner's bit, as Windows needs none).
bool IsExProgram(const std::wstring& file, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
  if (!EndsWithExe(file)) return false;
  ::chmod(path.c_str(), st.st_mode | S_IXUSR);
  return true;
}

// Starts the program as our child in a session of its own: no arguments, the
// given working folder (else the caller's), standard input from /dev/null,
// no other inherited descriptors, default signal handling. The process
// handle, or null with the errno of the failed start.
HANDLE SpawnChild(const std::string& path, const std::string& folder, int* error) {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_init(&actions);
  sigset_t none, all;
  ::sigemptyset(&none);
  ::sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  *error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (*error != 0) return nullptr;
  HANDLE process = AddChildProcessHandle(pid);
  if (!process) {
    // Without a pidfd the child cannot be watched; reap it when it ends.
    ::waitpid(pid, nullptr, 0);
    *error = ECHILD;
  }
  return process;
}

// ShellExecuteExW on an existing file with the verb null or "open"; sets the
// last error on failure.
int StartEx(const ShellExecuteRecord& call, HANDLE* process) {
  const std::string path = ToUtf8(call.file);
  if (!IsExProgram(call.file, path)) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kSuccess;  // a folder opens
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  if (!call.parameters.empty()) return kSuccess;  // recorded only: arguments are not passed on
  int error = 0;
  *process = SpawnChild(path, ToUtf8(call.directory), &error);
  if (*process) return kSuccess;
  if (error == ENOEXEC) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return ERROR_BAD_FORMAT;
  }
  SetLastError(ErrorFromErrno(error, path));
  return error == EACCES ? SE_ERR_ACCESSDENIED : SE_ERR_FNF;
}

// What the shell answers for the call; sets the last error on failure.
// ShellExecuteW opens a program by starting it when it is called without
// parameters and folder.
int Open(const ShellExecuteRecord& call, HANDLE* process) {
  const std::wstring& verb = call.verb;
  const std::wstring& file = call.file;
  if (!verb.empty() && verb != L"open" && verb != L"runas" && verb != L"explore") {
    SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  if (file.find(L"://") != std::wstring::npos) return kSuccess;
  if (Exists(file)) {
    if (call.ex && (verb.empty() || verb == L"open")) return StartEx(call, process);
    const std::string path = ToUtf8(file);
    const bool starts = !call.ex && verb != L"explore" && call.parameters.empty() && call.directory.empty();
    return starts && IsProgram(path) ? Start(path) : kSuccess;
  }
  if (Exists(FolderOf(file))) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return SE_ERR_FNF;
  }
  SetLastError(ERROR_PATH_NOT_FOUND);
  return SE_ERR_PNF;
}

DWORD ErrorOf(int code) {
  switch (code) {
    case SE_ERR_FNF:
      return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF:
      return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED:
      return ERROR_ACCESS_DENIED;
    case SE_ERR_OOM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_NO_ASSOCIATION;
  }
}

// The failure the driver set, or the shell's answer.
int Execute(const ShellExecuteRecord& record, HANDLE* process) {
  if (const int failure = Record(record)) {
    SetLastError(ErrorOf(failure));
    return failure;
  }
  return Open(record, process);
}

}  // namespace

std::vector<ShellExecuteRecord> ShellExecuteRecords() {
  std::lock_guard<std::mutex> lock(ShellState().mutex);
  return ShellState().records;
}

void ClearShellExecuteRecords() {
  std::lock_guard<std::mutex> lock(ShellState().mutex);
  ShellState().records.clear();
}

void SetShellExecuteFailure(int code) {
  std::lock_guard<std::mutex> lock(ShellState().mutex);
  ShellState().failure = code;
}

}  // namespace win32::internal

using namespace win32::internal;

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory,
                        INT nShowCmd) {
  const int code = Execute({false, hwnd, Text(lpOperation), Text(lpFile), Text(lpParameters), Text(lpDirectory),
                            nShowCmd, SEE_MASK_DEFAULT},
                           nullptr);
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(code));
}

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW pExecInfo) {
  if (!pExecInfo || pExecInfo->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SHELLEXECUTEINFOW& info = *pExecInfo;
  HANDLE process = nullptr;
  const int code = Execute({true, info.hwnd, Text(info.lpVerb), Text(info.lpFile), Text(info.lpParameters),
                            Text(info.lpDirectory), info.nShow, info.fMask},
                           &process);
  info.hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(code));
  info.hProcess = nullptr;
  if (process && (info.fMask & SEE_MASK_NOCLOSEPROCESS)) {
    info.hProcess = process;
  } else if (process) {
    CloseHandle(process);  // the child is reaped once it ends
  }
  return code > 32 ? TRUE : FALSE;
}
