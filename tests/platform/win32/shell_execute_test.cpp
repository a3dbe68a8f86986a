// The shell's "open" answers as on Windows and every call is recorded.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>

#include "win32/testing/shell_driver.h"
#include "win32/testing/temp_dir.h"

namespace {

// ShellExecuteW reports its status as an HINSTANCE, so turning it into INT_PTR lets the tests
// compare it with the numeric SE_ERR_ codes and with 32, which is the line between failure and
// success.
INT_PTR Code(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result); }

// gtest builds a new fixture for each test, so every test gets a fresh temporary folder in dir and
// an empty shell log.
class ShellExecuteTest : public ::testing::Test {
 protected:
  // The log is cleared before the test, not after it, so entries left by a failed earlier test
  // cannot inflate the counts that this test checks.
  void SetUp() override { win32::testing::ClearShellExecuteLog(); }
  win32::testing::TempDir dir;
};

TEST_F(ShellExecuteTest, TheResultDependsOnVerbAndTarget) {
  const std::wstring program = dir.WPath("ZELClient.exe");
  // An empty file is enough here: the rows that use program only need the path to exist.
  dir.WriteFile("ZELClient.exe", "");
  struct Case {
    const char* name;
    const wchar_t* verb;
    std::wstring file;
    INT_PTR code;  // above 32: success
    DWORD error;
  };
  // The missing-folder row puts the missing name under a folder that does not exist either. That
  // gives SE_ERR_PNF, while a missing file in an existing folder gives SE_ERR_FNF. A null verb
  // must act like "open", and an unknown verb fails with SE_ERR_NOASSOC even on a file that
  // exists.
  const Case cases[] = {
      {"open an existing program", L"open", program, 42, 0},
      {"default verb", nullptr, program, 42, 0},
      {"open a folder", L"open", dir.wpath(), 42, 0},
      {"open an address", L"open", L"https://example.com/page", 42, 0},
      {"missing file", L"open", dir.WPath("missing.exe"), SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"missing folder", L"open", dir.WPath("none/missing.exe"), SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
      {"unknown verb", L"print", program, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last error is reset for each row, so a value left over from the previous row cannot
    // satisfy the GetLastError check.
    SetLastError(0);
    const INT_PTR code = Code(ShellExecuteW(nullptr, c.verb, c.file.c_str(), nullptr, nullptr, SW_SHOWDEFAULT));
    // For rows that succeed, only a result above 32 is required; the exact code in the table is
    // not compared.
    if (c.code > 32) {
      EXPECT_GT(code, 32);
    } else {
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  // Failing calls are logged too, so the seven rows must leave exactly seven entries.
  EXPECT_EQ(win32::testing::ShellExecuteLog().size(), std::size(cases));
}

TEST_F(ShellExecuteTest, EveryCallIsRecordedAsMade) {
  dir.WriteFile("setup.exe", "");
  ShellExecuteW(nullptr, L"open", dir.WPath("setup.exe").c_str(), L"/S", dir.wpath().c_str(), SW_SHOWDEFAULT);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"runas";
  info.lpFile = L"/nowhere/setup.exe";
  info.nShow = SW_SHOW;
  // The folder of lpFile does not exist, so the call fails. Even though SEE_MASK_NOCLOSEPROCESS
  // asked for a process handle, hProcess stays null.
  EXPECT_FALSE(ShellExecuteExW(&info));
  EXPECT_EQ(Code(info.hInstApp), SE_ERR_PNF);
  EXPECT_EQ(info.hProcess, nullptr);

  // Entries appear in call order: the plain call is log[0] and the Ex call is log[1]. The ex flag
  // tells them apart, and only the Ex entry carries a mask.
  const auto log = win32::testing::ShellExecuteLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_FALSE(log[0].ex);
  EXPECT_EQ(log[0].verb, L"open");
  EXPECT_EQ(log[0].file, dir.WPath("setup.exe"));
  EXPECT_EQ(log[0].parameters, L"/S");
  EXPECT_EQ(log[0].directory, dir.wpath());
  EXPECT_EQ(log[0].show, SW_SHOWDEFAULT);
  EXPECT_TRUE(log[1].ex);
  EXPECT_EQ(log[1].verb, L"runas");
  EXPECT_EQ(log[1].mask, static_cast<ULONG>(SEE_MASK_NOCLOSEPROCESS));
}

TEST_F(ShellExecuteTest, AConfiguredFailureAppliesToEveryCall) {
  dir.WriteFile("ZELClient.exe", "");
  // The file exists, so the SE_ERR_ACCESSDENIED result can only come from the failure scope and
  // not from the target.
  win32::testing::ShellExecuteFailureScope failing(SE_ERR_ACCESSDENIED);
  EXPECT_EQ(Code(ShellExecuteW(nullptr, L"open", dir.WPath("ZELClient.exe").c_str(), nullptr, nullptr, SW_SHOW)),
            SE_ERR_ACCESSDENIED);
  // The forced shell code comes with the matching Win32 error in GetLastError.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SHELLEXECUTEINFOW info = {};
  // A zeroed structure, with cbSize 0, is refused with ERROR_INVALID_PARAMETER. The log size of 1
  // below shows that this refusal leaves no log entry.
  EXPECT_FALSE(ShellExecuteExW(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(win32::testing::ShellExecuteLog().size(), 1u);
}

// Programs started by ShellExecuteW; the program writes lines to the fifo
// "record" and waits for a line on the fifo "gate".
class ShellStartTest : public ShellExecuteTest {
 protected:
  void SetUp() override {
    ShellExecuteTest::SetUp();
    // mkfifo fails if the name already exists, which is why the fixture relies on the fresh folder
    // that each test gets.
    ASSERT_EQ(mkfifo(dir.Path("record").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.Path("gate").c_str(), 0600), 0);
    // Held open, read and write, so that the program's opens never block.
    record_ = open(dir.Path("record").c_str(), O_RDWR | O_CLOEXEC);
    // The gate is left inheritable on purpose, so that a program reporting it as closed proves the
    // start dropped the descriptor. Because the fixture keeps a writer open on each fifo, reads on
    // record never reach end of file, and only ReadRecord's poll time-out ends a wait when nothing
    // is written.
    gate_ = open(dir.Path("gate").c_str(), O_RDWR);  // inheritable
    ASSERT_GE(record_, 0);
    ASSERT_GE(gate_, 0);
  }
  void TearDown() override {
    EXPECT_EQ(write(gate_, "\n", 1), 1);  // lets a program still waiting end
    close(gate_);
    close(record_);
    // This clears the subreaper flag that one test sets, so orphans from later tests in the same
    // process are not handed to this process.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  // The owner execute bit is added only when asked for; otherwise the file keeps the mode that
  // WriteFile gave it. The wide path is returned because the shell calls take wide strings.
  std::wstring AddProgram(const std::string& name, const std::string& content, bool executable) {
    const std::string path = dir.WriteFile(name, content);
    if (executable) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    }
    return dir.WPath(name);
  }

  // The next line the program wrote, waiting at most 10 s; empty on time-out.
  std::string ReadRecord() {
    // Bytes are read one at a time so that nothing past the newline is taken from the fifo,
    // leaving the next line for the next call. Each byte may wait up to 10000 ms. The loop stops
    // on a time-out, on a failed read, or at the newline, and the newline itself is not added to
    // the line.
    std::string line;
    char c = 0;
    pollfd ready = {record_, POLLIN, 0};
    while (poll(&ready, 1, 10000) == 1 && read(record_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // record_ is close-on-exec and gate_ is not; the descriptor-inheritance check depends on this
  // difference.
  int record_ = -1;
  int gate_ = -1;
};

// The script takes the pid, ppid and sid fields from /proc/$$/stat in their fixed order, and the
// rest of the line goes into rest. The gate descriptor's number is spliced into the script, so the
// program tests for that exact descriptor in its own /proc fd table.
TEST_F(ShellStartTest, AProgramStartsDetachedAndTheCallDoesNotWait) {
  // Process id, parent, session, working folder, argument count, whether the
  // caller's gate descriptor came along, and standard input.
  const std::string script = R"SH(#!/bin/bash
read -r pid comm state ppid pgrp sid rest < /proc/$$/stat
if [ -e /proc/$$/fd/)SH" + std::to_string(gate_) + R"SH( ]; then fd=inherited; else fd=closed; fi
dir="$(dirname "$0")"
echo "$pid $ppid $sid $(pwd -P) $# $fd $(readlink /proc/$$/fd/0)" > "$dir/record"
if read -r -t 5 _ < "$dir/gate"; then echo released > "$dir/record"; else echo "timed out" > "$dir/record"; fi
)SH";
  // The name has no ".exe", so this start relies on the execute bit alone.
  const std::wstring program = AddProgram("Client", script, true);

  EXPECT_GT(Code(ShellExecuteW(nullptr, L"open", program.c_str(), nullptr, nullptr, SW_SHOWDEFAULT)), 32);
  std::istringstream record(ReadRecord());
  long pid = 0, parent = 0, session = 0;
  std::string folder, arguments, descriptor, input;
  // The fields are read in the same order that the script's echo writes them.
  record >> pid >> parent >> session >> folder >> arguments >> descriptor >> input;
  EXPECT_NE(session, static_cast<long>(getsid(0)));  // a session of its own
  // The parent is not the test process, so the program is not left as a direct child of the
  // caller.
  EXPECT_NE(parent, static_cast<long>(getpid()));
  // No directory was given, so the program runs in the caller's current folder. pwd -P prints the
  // resolved path.
  EXPECT_EQ(folder, std::filesystem::current_path().string());
  // No parameters were passed, so the script's $# is 0.
  EXPECT_EQ(arguments, "0");
  EXPECT_EQ(descriptor, "closed");
  // Standard input is redirected to /dev/null.
  EXPECT_EQ(input, "/dev/null");
  // The call came back while the program waits at the gate.
  EXPECT_EQ(write(gate_, "\n", 1), 1);
  // The "released" line arrives only after the gate write, which shows the program was still
  // blocked after ShellExecuteW had returned. If the gate is not written within 5 s, the script
  // writes "timed out" instead.
  EXPECT_EQ(ReadRecord(), "released");
  ASSERT_EQ(win32::testing::ShellExecuteLog().size(), 1u);
}

TEST_F(ShellStartTest, NothingStartsThatCannotRunOrIsNotAPlainProgramCall) {
  // Orphans come back to this process: whatever was started is its child.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string script = "#!/bin/sh\necho started > \"$(dirname \"$0\")/record\"\n";
  const std::wstring program = AddProgram("Client", script, true);
  const std::wstring folder = dir.wpath();
  struct Case {
    const char* name;
    std::wstring file;
    const wchar_t* parameters;
    const wchar_t* directory;
    INT_PTR code;  // above 32: success
  };
  // The first two rows fail with SE_ERR_FNF: one file has no execute bit, and the other has the
  // bit but content that is not a program of any known format. The last three rows report success
  // but must start nothing: a document, a program given parameters, and a program given a folder.
  const Case cases[] = {
      {"program without execute permission", AddProgram("Plain", script, false), nullptr, nullptr, SE_ERR_FNF},
      {"executable file of no known format", AddProgram("Broken", "\x01\x02 no program", true), nullptr, nullptr,
       SE_ERR_FNF},
      {"document", AddProgram("notes.txt", "text", false), nullptr, nullptr, 42},
      {"program with parameters", program, L"--flag", nullptr, 42},
      {"program with a folder", program, nullptr, folder.c_str(), 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const INT_PTR code = Code(ShellExecuteW(nullptr, L"open", c.file.c_str(), c.parameters, c.directory, SW_SHOW));
    if (c.code > 32) {
      EXPECT_GT(code, 32);
    } else {
      EXPECT_EQ(code, c.code);
    }
    // With WNOHANG, waitpid returns -1 with ECHILD only when there is no child at all. It returns
    // 0 if a child is still running and a pid if a child has ended unreaped, so any start, running
    // or finished, fails this check.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
  EXPECT_EQ(win32::testing::ShellExecuteLog().size(), std::size(cases));
}

// The signal handling that the program found: blocked and ignored sets, read
// by the shell itself (only built-ins, so that it waits for no child).
constexpr char kSignalReport[] = R"SH(#!/bin/sh
while read -r key value; do
  case "$key" in SigBlk:|SigIgn:) printf '%s ' "$value" ;; esac
done < /proc/$$/status > "${0%/*}/record"
echo >> "${0%/*}/record"
)SH";

// Blocks SIGINT and SIGTERM on this thread and ignores SIGHUP while it lives.
class SignalsChanged {
 public:
  // The previous mask goes into mask_ and the previous SIGHUP action into hangup_, so the
  // destructor restores exactly what was there. pthread_sigmask changes only the calling thread,
  // so the starts must be made from this same thread.
  SignalsChanged() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, &mask_);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &hangup_);
  }
  ~SignalsChanged() {
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    sigaction(SIGHUP, &hangup_, nullptr);
  }

 private:
  sigset_t mask_;
  struct sigaction hangup_;
};

// A started program gets default signal handling whatever the caller blocks or ignores.
TEST_F(ShellStartTest, StartedProgramsGetDefaultSignalHandling) {
  const std::wstring program = AddProgram("report", kSignalReport, true);
  // In /proc status masks, signal n is bit n-1. On Linux, SIGHUP 1, SIGINT 2 and SIGTERM 15 give
  // bits 0, 1 and 14, so changed is 0x4003.
  const uint64_t changed = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
  // The changes are made before both calls, so each start path faces a caller that blocks SIGINT
  // and SIGTERM and ignores SIGHUP.
  SignalsChanged signals;
  for (bool ex : {false, true}) {
    SCOPED_TRACE(ex ? "ShellExecuteExW" : "ShellExecuteW");
    if (ex) {
      SHELLEXECUTEINFOW info = {};
      info.cbSize = sizeof(info);
      info.lpFile = program.c_str();
      // No mask is set, so no process handle is returned, but the program still runs and writes
      // its report.
      ASSERT_TRUE(ShellExecuteExW(&info));
    } else {
      ASSERT_GT(Code(ShellExecuteW(nullptr, L"open", program.c_str(), nullptr, nullptr, SW_SHOW)), 32);
    }
    std::istringstream record(ReadRecord());
    std::string blocked, ignored;
    record >> blocked >> ignored;
    // After a time-out ReadRecord returns an empty line. An empty ignored field therefore means
    // the report never arrived, and the hex parsing below would fail on it.
    ASSERT_FALSE(ignored.empty());
    EXPECT_EQ(std::stoull(blocked, nullptr, 16) & changed, 0u) << blocked;
    EXPECT_EQ(std::stoull(ignored, nullptr, 16) & changed, 0u) << ignored;
  }
}

// ShellExecuteExW starts programs as children that the caller can watch.
class ShellStartExTest : public ShellStartTest {
 protected:
  // Writes "started <folder>" to the record, waits at the gate, then exits with the code it read there.
  static constexpr char kScript[] = R"SH(#!/bin/sh
dir="$(dirname "$0")"
echo "started $(pwd -P)" > "$dir/record"
read -r code < "$dir/gate"
exit "$code"
)SH";

  // The call's record for file, which the fixture keeps.
  SHELLEXECUTEINFOW Info(const std::wstring& file, ULONG mask = SEE_MASK_NOCLOSEPROCESS) {
    // lpFile points into file_, which the fixture owns, so the pointer stays valid after Info
    // returns. A later call to Info replaces file_ and with it the string that an earlier
    // structure points to.
    file_ = file;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = mask;
    info.lpFile = file_.c_str();
    info.nShow = SW_SHOWNORMAL;
    return info;
  }
  // The script reads this number at the gate and exits with it; for example, Release(3) makes the
  // process end with exit code 3.
  void Release(int code) {
    const std::string line = std::to_string(code) + "\n";
    ASSERT_EQ(write(gate_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  // Whether the process is gone (reaped), waiting at most 10 s for it.
  static bool Reaped(pid_t pid) {
    for (int i = 0; i < 10000; ++i) {
      if (kill(pid, 0) != 0 && errno == ESRCH) return true;
      usleep(1000);  // a real child ends on its own time
    }
    return false;
  }

  std::wstring file_;
};

// A ".exe" name in any case starts the file without an execute bit. HTML content in a ".exe" file
// fails with ERROR_BAD_FORMAT in hInstApp and ERROR_BAD_EXE_FORMAT as the last error. Other file
// types have no association. A folder opens without a process, and a verb other than open, or any
// parameters, are logged but start nothing.
TEST_F(ShellStartExTest, WhatStartsAndWhatFails) {
  dir.MakeDir("folder");
  struct Case {
    const char* name;
    std::string file;  // relative to the test folder
    const char* content;
    bool executable;
    const wchar_t* verb;
    const wchar_t* parameters;
    BOOL result;
    INT_PTR code;  // hInstApp; above 32: success
    DWORD error;
    bool starts;
  };
  const Case cases[] = {
      {"program with its execute bit", "run", kScript, true, nullptr, nullptr, TRUE, 42, 0, true},
      {"\".exe\" in any case, no bit", "setup.EXE", kScript, false, L"open", nullptr, TRUE, 42, 0, true},
      {"an error page saved as a program", "page.exe", "<html>404</html>", false, nullptr, nullptr, FALSE,
       ERROR_BAD_FORMAT, ERROR_BAD_EXE_FORMAT, false},
      {"other file type", "setup.msi.txt", kScript, false, nullptr, nullptr, FALSE, SE_ERR_NOASSOC,
       ERROR_NO_ASSOCIATION, false},
      {"missing file", "missing.exe", nullptr, false, nullptr, nullptr, FALSE, SE_ERR_FNF, ERROR_FILE_NOT_FOUND,
       false},
      {"a folder opens", "folder", nullptr, false, nullptr, nullptr, TRUE, 42, 0, false},
      {"another verb is only recorded", "verb.exe", kScript, true, L"runas", nullptr, TRUE, 42, 0, false},
      {"parameters: only recorded", "args.exe", kScript, true, nullptr, L"/S", TRUE, 42, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing-file and folder rows have no content, so nothing is written for them; the folder
    // was created before the loop.
    if (c.content) AddProgram(c.file, c.content, c.executable);
    const std::wstring file = dir.WPath(c.file);
    // Info sets SEE_MASK_NOCLOSEPROCESS, so any program that starts hands back a handle, and a
    // null hProcess shows that nothing started.
    SHELLEXECUTEINFOW info = Info(file);
    info.lpVerb = c.verb;
    info.lpParameters = c.parameters;
    SetLastError(0);
    EXPECT_EQ(ShellExecuteExW(&info), c.result);
    if (c.code > 32) {
      EXPECT_GT(Code(info.hInstApp), 32);
    } else {
      EXPECT_EQ(Code(info.hInstApp), c.code);
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(info.hProcess != nullptr, c.starts);
    if (!info.hProcess) continue;
    // lpDirectory is unset, so the program reports the caller's current folder.
    EXPECT_EQ(ReadRecord(), "started " + std::filesystem::current_path().string());
    // Without the release, the script would stay blocked at the gate and the wait below would time
    // out after 10000 ms.
    Release(0);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(CloseHandle(info.hProcess));
  }
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // nothing else was started
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(ShellStartExTest, TheProcessIsWatchedUntilItEndsAndThenReaped) {
  AddProgram("setup.exe", kScript, false);
  // The trailing slash checks that a directory given as "folder/" is still used as the working
  // folder.
  const std::wstring folder = dir.wpath() + L"/";
  SHELLEXECUTEINFOW info = Info(dir.WPath("setup.exe"));
  info.lpDirectory = folder.c_str();
  ASSERT_TRUE(ShellExecuteExW(&info));
  ASSERT_NE(info.hProcess, nullptr);
  // GetProcessId gives the Unix pid of the started program, which Reaped checks later.
  const pid_t pid = static_cast<pid_t>(GetProcessId(info.hProcess));
  EXPECT_GT(pid, 0);
  // The path is made canonical because pwd -P resolves symbolic links that dir.path() may contain.
  EXPECT_EQ(ReadRecord(), "started " + std::filesystem::canonical(dir.path()).string());  // in lpDirectory
  DWORD code = 0;
  // The script is blocked at the gate, so a wait of 0 ms and one of 20 ms both time out, and the
  // exit code reads STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

  Release(3);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  // The ended process stays signalled, so a second wait with a zero time-out also succeeds.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_TRUE(Reaped(pid));  // no zombie while the handle is still open
  EXPECT_TRUE(CloseHandle(info.hProcess));
  // Once the handle is closed, every call on it fails, and GetLastError gives
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_FAILED);
  EXPECT_FALSE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// A child whose handle was closed, or never handed out, is reaped once it ends.
TEST_F(ShellStartExTest, ARunningChildWithoutHandleIsReapedWhenItEnds) {
  AddProgram("setup.exe", kScript, true);
  // The first pass receives a handle and closes it; the SEE_MASK_DEFAULT pass never receives one.
  for (ULONG mask : {static_cast<ULONG>(SEE_MASK_NOCLOSEPROCESS), static_cast<ULONG>(SEE_MASK_DEFAULT)}) {
    SCOPED_TRACE(mask);
    SHELLEXECUTEINFOW info = Info(dir.WPath("setup.exe"), mask);
    ASSERT_TRUE(ShellExecuteExW(&info));
    // rfind at position 0 checks that the line starts with "started", which confirms the program
    // is running before the handle is closed.
    ASSERT_EQ(ReadRecord().rfind("started", 0), 0u);
    if (info.hProcess) {
      EXPECT_TRUE(CloseHandle(info.hProcess));
    }
    Release(0);
    // Looks without reaping: no child is left, running or ended.
    siginfo_t child = {};
    int result = 0;
    // WNOWAIT leaves an ended child in place, so this loop only looks and never reaps. waitid
    // returns 0 while any child exists, running or ended, and it fails with ECHILD only after the
    // library has reaped the child. The loop makes up to 10000 tries 1 ms apart.
    for (int i = 0; i < 10000 && (result = waitid(P_ALL, 0, &child, WEXITED | WNOHANG | WNOWAIT)) == 0; ++i) {
      usleep(1000);  // a real child ends on its own time
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

}  // namespace
