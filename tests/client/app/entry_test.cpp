// The process entry: the application object of each process kind, the user
// agent, and the start-up and shut-down of the browser process. Each run of
// wWinMain happens in a process of its own (glog starts once per process).
#include "base/Logging.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "DeploymentSettings.h"
#include "LogCapture.h"
#include "SecretPieces.h"
#include "app/HostWindow.h"
#include "app/WinMain.h"
#include "base/HeldSecrets.h"
#include "base/LogMask.h"
#include "browser/zel_browser_window.h"
#include "cef/testing/cef_driver.h"
#include "include/cef_task.h"
#include "services/ServiceUrls.h"
#include "support/shell_fixture.h"
#include "win32/testing/command_line_driver.h"
#include "win32/testing/module_driver.h"
#include "win32/testing/system_driver.h"

namespace shell_test {
namespace {

// MakeApplication looks at --type. Only "renderer" gets a render handler, while any other value,
// an empty value or no switch gets the browser handler. Checking both handlers per case shows that
// exactly one of them is returned.
TEST(ApplicationTest, TheRenderProcessGetsTheRenderApplicationEveryOtherKindTheBrowserOne) {
  struct Case {
    const char* command_line;
    bool render;
  };
  const Case cases[] = {
      {"Client --type=renderer", true},
      {"Client --type=gpu-process", false},
      {"Client --type=utility", false},
      {"Client --type=", false},
      {"Client", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    // Each case builds a fresh command line, so no switch carries over into the next case.
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->InitFromString(c.command_line);
    CefRefPtr<CefApp> app = MakeApplication(command_line);
    EXPECT_EQ(app->GetRenderProcessHandler() != nullptr, c.render);
    EXPECT_EQ(app->GetBrowserProcessHandler() != nullptr, !c.render);
  }
}

// The render application carries both page bridges: the workbench page and a
// web-WeChat page find their page functions.
TEST(ApplicationTest, TheRenderApplicationCarriesThePageBridges) {
  cef::testing::ScopedCef cef;
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString("Client --type=renderer");
  // The render process is started with the application that MakeApplication picks for
  // --type=renderer, and both pages below are opened in that process.
  const int render = cef::testing::StartRenderProcess(MakeApplication(command_line));
  const struct {
    std::string url;
    const char* function;
  } pages[] = {{GetWorkbenchUrl(), "registerKsFunc"}, {std::string(WECHAT_ORIGIN_1) + "?lang=zh_CN", "rendereRecvFunc"}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.url);
    const int browser = cef::testing::CreateBrowser(render, page.url);
    // A context is created and queued work is pumped before the call, so the page function is
    // looked up only after the page is set up.
    cef::testing::CreateContext(browser);
    cef::testing::PumpUntilIdle();
    // The lambda builds the arguments, a status text and a page callback, and the check passes
    // only if the driver marks the call as run after the second pump.
    auto call = cef::testing::CallPageFunction(browser, page.function, [] {
      return CefV8ValueList{CefV8Value::CreateString("logined"), cef::testing::CreatePageFunction("logined")};
    });
    cef::testing::PumpUntilIdle();
    EXPECT_TRUE(call->ran);
  }
}

TEST(UserAgentTest, OsBitnessAndVersionMakeTheUserAgent) {
  // Builds an identity from version, host bitness and whether the WOW64 query fails; all other
  // fields keep their defaults.
  auto os = [](DWORD major, DWORD minor, bool host_64, bool fails) {
    win32::OsIdentity identity;
    identity.major = major;
    identity.minor = minor;
    identity.host_64_bit = host_64;
    identity.wow64_query_fails = fails;
    return identity;
  };
  struct Case {
    const char* name;
    win32::OsIdentity identity;
    bool without_wow64_call;
    bool without_version;
    const char* os_and_bitness;
    const char* version;
  };
  // Each case gives the text after "Windows NT " and the version at the end. For example, 6.3 on a
  // 32-bit host gives "6.3; 32". A failing or hidden IsWow64Process leaves the bitness empty, as
  // in "10.0; ". 11.0 reads as "Unknown", and an executable without a version resource gives the
  // version "Unknown".
  const Case cases[] = {
      {"Windows 10, 64 bits", os(10, 0, true, false), false, false, "10.0; WOW64", "1.7.5.1"},
      {"Windows 8.1, 32 bits", os(6, 3, false, false), false, false, "6.3; 32", "1.7.5.1"},
      {"found by probing", os(6, 4, true, false), false, false, "6.4; WOW64", "1.7.5.1"},
      {"unknown Windows", os(11, 0, true, false), false, false, "Unknown; WOW64", "1.7.5.1"},
      {"IsWow64Process fails", os(10, 0, true, true), false, false, "10.0; ", "1.7.5.1"},
      {"IsWow64Process missing", os(10, 0, true, false), true, false, "10.0; ", "1.7.5.1"},
      {"no version resource", os(10, 0, true, false), false, true, "10.0; WOW64", "Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three scopes are made inside the loop and die at the end of each case, so no identity,
    // hidden export or executable path leaks into the next case.
    win32::testing::OsIdentityScope identity(c.identity);
    std::unique_ptr<win32::testing::HiddenExportScope> no_wow64;
    if (c.without_wow64_call) no_wow64.reset(new win32::testing::HiddenExportScope(L"kernel32", "IsWow64Process"));
    std::unique_ptr<win32::testing::ExecutablePathScope> no_version;
    // The executable path is pointed at /bin/sh for the case without a version resource.
    if (c.without_version) no_version.reset(new win32::testing::ExecutablePathScope(L"/bin/sh"));
    EXPECT_EQ(BuildUserAgent(), std::string("Mozilla/5.0 (Windows NT ") + c.os_and_bitness +
                                    ") AppleWebKit/537.36 (KHTML, like Gecko) Chrome/70.0.3538.7 Safari/537.36 "
                                    "ZEL_PC/" +
                                    c.version);
  }
}

// Failed checks of a child process, told on stderr; the exit code counts them.
struct Checks {
  int failures = 0;
  // Each failure is printed so that the death test's output names it, and the count becomes the
  // child's exit code, which EXPECT_EXIT requires to be 0.
  void operator()(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "check failed: %s\n", what);
    ++failures;
  }
};

// lstat is used rather than stat, so a link counts as existing even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Windows of this process (other programs' windows are listed too).
bool NoWindows() {
  // The counter reaches the callback through LPARAM, and returning TRUE keeps the enumeration
  // going over every top-level window.
  int count = 0;
  EnumWindows(
      [](HWND hwnd, LPARAM n) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == GetCurrentProcessId()) ++*reinterpret_cast<int*>(n);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count == 0;
}

// The SIGSEGV handler of the process before wWinMain ran (a sanitizer may have one).
void (*g_original_crash_handler)(int) = nullptr;

void (*CrashHandler())(int) {
  struct sigaction action = {};
  // A null new action only reads the current SIGSEGV disposition and leaves it unchanged.
  sigaction(SIGSEGV, nullptr, &action);
  return action.sa_handler;
}

// "Installed" means different from the handler sampled just before wWinMain, so a handler that was
// already there does not count.
bool CrashHandlerInstalled() { return CrashHandler() != g_original_crash_handler; }

class EntryDeathTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The threadsafe style runs each EXPECT_EXIT body in a newly started copy of the test binary
    // rather than in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    old_image = dir.WriteFile("data/Kestrel/ZEL/Image/old.png", "");
    // The image is backdated by 30 * 24 * 3600 = 2592000 seconds. It shows whether the start-up
    // cleanup ran: sub-processes and a run without COM keep it, while a full browser run deletes
    // it.
    win32::testing::SetLastWriteTime(old_image, std::time(nullptr) - 30 * 24 * 3600);
  }

  int RunEntry(HINSTANCE instance = GetModuleHandleW(nullptr)) {
    // The handler is sampled right before wWinMain, which is the reference CrashHandlerInstalled
    // compares against.
    g_original_crash_handler = CrashHandler();
    return wWinMain(instance, nullptr, const_cast<LPWSTR>(L""), SW_SHOWDEFAULT);
  }

  std::string old_image;
};

TEST_F(EntryDeathTest, ASubProcessReturnsItsCodeWithoutTouchingDataSettingsOrWindows) {
  // The renderer and the GPU process must both behave as sub-processes, and each one gets a child
  // process of its own.
  for (const wchar_t* line : {L"Client --type=renderer", L"Client --type=gpu-process"}) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(line)));
    // WaitForStartedThreads runs before the data check, so a kept image means no cleanup ran, not
    // that the cleanup was still under way.
    EXPECT_EXIT(
        {
          win32::testing::CommandLineScope command_line(line);
          Checks check;
          check(RunEntry() == 0, "exit code 0");
          win32::testing::WaitForStartedThreads();
          check(Exists(old_image), "old data kept");
          check(!Exists(IniPath()), "no settings written");
          check(NoWindows(), "no window");
          check(win32::testing::HotKeys().empty(), "no hot key");
          check(!cef::testing::InitializedSettings(), "CEF not initialised");
          check(win32::testing::ComInitCount() == 1, "COM set up as in every process");
          check(CrashHandlerInstalled(), "crash reporting set up as in every process");
          std::exit(check.failures);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// Every process kind holds the deployment's own FTP user name and password
// from its start: no run of 8 of their letters and digits passes a record.
// The placeholders of a build without deployment values are no secrets: a
// record with "password" and "placeholder" in it stays readable.
TEST_F(EntryDeathTest, EveryProcessHoldsTheDeploymentsOwnFtpAccountFromItsStart) {
  // Each value is logged after "ftp ", and only the newest captured record is checked. The first
  // record is compared only when both values are placeholders, since only then is no value held
  // that could mask part of its words.
  EXPECT_EXIT(
      {
        win32::testing::CommandLineScope command_line(L"Client --type=renderer");
        Checks check;
        check(RunEntry() == 0, "exit code 0");
        test_support::LogCapture records;
        const std::string words = "its placeholders differ from the default; password unchanged";
        LOG(INFO) << words;
        for (const DeploymentSecret& secret :
             {DeploymentSecret{FTP_USER, FTP_USER_IS_PLACEHOLDER}, {FTP_PASSWORD, FTP_PASSWORD_IS_PLACEHOLDER}}) {
          LOG(INFO) << "ftp " << secret.value;
          // back() is the record that the LOG line just above produced.
          const std::string masked = records.Records().back().message;
          if (secret.placeholder)
            check(masked == std::string("ftp ") + secret.value, "a placeholder left as it is");
          else
            check(test_support::SurvivingAlnumRun(masked, secret.value).empty(), "no run of the deployment's value");
        }
        if (FTP_USER_IS_PLACEHOLDER && FTP_PASSWORD_IS_PLACEHOLDER)
          check(records.Records().front().message == words, "the words of the placeholders stay");
        std::exit(check.failures);
      },
      ::testing::ExitedWithCode(0), "");
}

// A deployment's own values are held, and so masked in every record; the
// placeholders are not.
TEST(DeploymentSecretsTest, OnlyTheDeploymentsOwnValuesAreHeld) {
  // Held secrets belong to the whole process, so they are forgotten before and after the test to
  // keep other records unmasked.
  CHeldSecrets::ForgetAllForTesting();
  // Two deployment values and two placeholders, with the flag marking which is which; only the
  // first two are to be held.
  HoldDeploymentSecrets({{"zel-uploader-2026", false},
                         {"Kq8Wz3Lp7Xv2Nd5R", false},
                         {"ftp-user-placeholder", true},
                         {"ftp-password-placeholder", true}});
  test_support::LogCapture records;
  LOG(INFO) << "ftp://zel-uploader-2026 with Kq8Wz3Lp7Xv2Nd5R; its placeholders differ, password unchanged";
  ASSERT_EQ(records.Records().size(), 1u);
  // Masking works on runs of letters and digits of at least 8. In the user name, the 3- and
  // 4-character runs stay and the 8-letter middle becomes ***. The 16-character password is one
  // run and is replaced whole. The placeholder words are left as they are.
  EXPECT_EQ(records.Records()[0].message,
            "ftp://zel-***-2026 with ***; its placeholders differ, password unchanged");
  CHeldSecrets::ForgetAllForTesting();
}

// Checks made while the message loop runs, then the quit as from the installer.
Checks g_checks;
// Set by WatchDispatcher at the dispatcher's WM_DESTROY: whether CEF's UI thread was still current
// at that moment.
bool g_cef_alive_when_context_went = false;
// The dispatcher's earlier window procedure, kept for forwarding; a non-null value after the run
// shows that InsideTheLoop ran.
WNDPROC g_dispatcher_proc = nullptr;

LRESULT CALLBACK WatchDispatcher(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // CEF state is sampled only at WM_DESTROY, and every message is forwarded, so the dispatcher
  // behaves as it did before.
  if (message == WM_DESTROY) g_cef_alive_when_context_went = CefCurrentlyOn(TID_UI);
  return CallWindowProcW(g_dispatcher_proc, hwnd, message, wParam, lParam);
}

void CALLBACK InsideTheLoop(HWND, UINT, UINT_PTR id, DWORD) {
  // The thread timer is killed first, so it fires only once and the checks and the close request
  // are not repeated.
  KillTimer(nullptr, id);
  // A timer callback has no way back into the test body, so the results go into the global
  // g_checks, which the body's exit code then counts.
  Checks& check = g_checks;
  check(win32::testing::ComInitCount() == 1, "COM initialised");
  check(CrashHandlerInstalled(), "crash reporting on");
  check(google::IsGoogleLoggingInitialized(), "logging on");
  check(CefCurrentlyOn(TID_UI), "CEF initialised on this thread");
  std::optional<CefSettings> settings = cef::testing::InitializedSettings();
  check(settings.has_value(), "CEF settings recorded");
  if (settings) {
    check(settings->no_sandbox == 1 && settings->multi_threaded_message_loop == 0, "no sandbox, single-threaded loop");
    check(settings->log_severity == LOGSEVERITY_ERROR && settings->ignore_certificate_errors == 0,
          "CEF logs errors and ignores no certificate error");
    check(CefString(&settings->user_agent).ToString() == BuildUserAgent(), "user agent");
    check(CefString(&settings->locale).ToString() == "zh-CN", "locale");
    check(CefString(&settings->accept_language_list).ToString() == "zh-CN,zh", "languages");
    const std::wstring cache = CefString(&settings->cache_path).ToWString();
    // The path must end in the shared 30-character folder suffix. Requiring more than 30
    // characters keeps size() - 30 from wrapping and compare from throwing.
    check(cache.size() > 30 && cache.compare(cache.size() - 30, 30, L"Kestrel/ZEL/cookie/gen-cookies") == 0,
          "cache in the shared cookie folder");
  }
  CMainContext* context = CMainContext::GetInstance();
  const HWND frame = context->m_pMainFrameController->GetMainFrame()->GetHWND();
  check(IsWindowVisible(frame), "main frame shown");
  check(GetParent(g_hHostWindow) == frame && IsWindowVisible(g_hHostWindow), "host window inside the frame");
  RECT host;
  GetClientRect(g_hHostWindow, &host);
  const RECT wnd = DuiLib::testing::Find(frame, L"wnd")->GetPos();
  check(host.right == wnd.right - wnd.left && host.bottom == wnd.bottom - wnd.top && host.right > 0,
        "host window laid out on the \"wnd\" control");
  check(pointer_watch::testing::CurrentSettings().window == g_hHostWindow, "pointer watch talks to the host");
  const HWND carrier = context->m_pBrowserManager->GetWechatCarrier();
  check(carrier && GetParent(carrier) == g_hHostWindow && !IsWindowVisible(carrier),
        "the workbench's start made the hidden WeChat carrier inside the host");
  CZELBrowserWindow* workbench = context->m_pBrowserManager->GetWorkbenchWindow();
  check(workbench && GetParent(workbench->GetHostWindow()) == g_hHostWindow && cef::testing::OpenBrowsers().size() == 1,
        "the workbench's browser open inside the host, to be closed by the quit");
  check(win32::testing::HotKeys().size() == 1, "screenshot hot key");
  check(context->m_pLogUploader != nullptr, "log uploader on the main dispatcher");
  const HWND dispatcher = context->m_pDispatcher->GetHWND();
  // The dispatcher is subclassed only now, so WatchDispatcher sees its WM_DESTROY during shutdown;
  // the old procedure that is returned is kept for forwarding.
  g_dispatcher_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(dispatcher, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchDispatcher)));
  // The close request is posted rather than sent, so the shutdown starts from the loop after this
  // callback returns, and the body checks it once wWinMain is back.
  PostMessageW(g_hHostWindow, MSG_CLOSE_REQUEST, 0, 0);
}

TEST_F(EntryDeathTest, TheBrowserProcessStartsRunsAndStopsInOrder) {
  // The real clock is used so the 10 ms thread timer, set before wWinMain with no window, fires
  // inside the message loop. After the return, the body checks the order: the dispatcher went
  // while CEF was up, and then everything was torn down. The cleanup thread is waited for before
  // the old image is required to be gone.
  EXPECT_EXIT(
      {
        win32::testing::UseRealClock();
        win32::testing::CommandLineScope command_line(L"Client");
        Checks& check = g_checks;
        SetTimer(nullptr, 0, 10, InsideTheLoop);
        check(RunEntry() == 0, "exit code 0");
        check(g_dispatcher_proc != nullptr, "the message loop ran");
        check(g_cef_alive_when_context_went, "the context goes before CEF shuts down");
        check(!CefCurrentlyOn(TID_UI), "CEF shut down");
        check(cef::testing::BrowsersLeftAtShutdown().empty(), "no browser open at CefShutdown");
        check(NoWindows(), "every window gone");
        check(win32::testing::HotKeys().empty(), "hot key freed");
        check(!google::IsGoogleLoggingInitialized(), "logging shut down");
        check(!CrashHandlerInstalled(), "crash reporting removed");
        check(win32::testing::ComInitCount() == 0, "COM uninitialised");
        win32::testing::WaitForStartedThreads();
        check(!Exists(old_image), "old data deleted");
        std::exit(check.failures);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(EntryDeathTest, WithoutAHostWindowCefStopsAndTheContextGoes) {
  // Even with no main frame, wWinMain returns 0 and takes down everything it started, in the same
  // order as a full run.
  EXPECT_EXIT(
      {
        win32::testing::CommandLineScope command_line(L"Client");
        Checks check;
        // The context's hot key tells whether the context still exists when CEF stops.
        int stops = 0;
        bool context_alive_at_stop = false;
        cef::testing::OnShutdown([&] {
          // Counting the calls shows that CEF is stopped exactly once, and not again by a later
          // step.
          ++stops;
          // The hot key count is sampled at the moment CEF stops; one key means the context that
          // registered it still exists.
          context_alive_at_stop = win32::testing::HotKeys().size() == 1;
        });
        // A module without the skin: the main frame cannot be made, so neither can its child.
        check(RunEntry(reinterpret_cast<HINSTANCE>(0x7000000)) == 0, "exit code 0");
        check(cef::testing::InitializedSettings().has_value() && !CefCurrentlyOn(TID_UI), "CEF started and stopped");
        check(stops == 1, "CEF stopped once");
        check(context_alive_at_stop, "CEF stops before the context is deleted");
        check(NoWindows(), "every window gone");
        check(win32::testing::HotKeys().empty(), "no hot key left");
        check(!google::IsGoogleLoggingInitialized(), "logging shut down");
        check(!CrashHandlerInstalled(), "crash reporting removed");
        check(win32::testing::ComInitCount() == 0, "COM uninitialised");
        std::exit(check.failures);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(EntryDeathTest, WithoutComTheProcessEndsAtOnce) {
  // RPC_E_CHANGED_MODE makes COM set-up fail, so start-up goes no further. Crash reporting and
  // logging are still on at exit, while CEF, windows and the data cleanup never start.
  EXPECT_EXIT(
      {
        win32::testing::CommandLineScope command_line(L"Client");
        win32::testing::ComFailureScope no_com(RPC_E_CHANGED_MODE);
        Checks check;
        check(RunEntry() == 0, "exit code 0");
        check(!cef::testing::InitializedSettings(), "CEF never started");
        check(NoWindows(), "no window");
        check(Exists(old_image), "old data kept");
        check(CrashHandlerInstalled() && google::IsGoogleLoggingInitialized(), "crash reporting and logging stay");
        std::exit(check.failures);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace shell_test
