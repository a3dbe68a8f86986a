/*
 * Exercises the driver's single-process model of CEF. CefExecuteProcess sorts a command line by
 * its type switch, and CefInitialize records settings and freezes the global command line. CEF's
 * UI, IO and renderer queues run as posted Windows messages on the test thread whenever a test
 * pumps. Render processes are driver handles with their own queues and windows: tests start them,
 * run code in them, and end or crash them. Each test either makes a ScopedCef or calls
 * CefInitialize itself, and TearDown's ResetCef returns the driver to its uninitialized state for
 * the next test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cef/testing/cef_driver.h"
#include "include/base/cef_bind.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_cookie.h"
#include "include/wrapper/cef_closure_task.h"
#include "win32/testing/message_driver.h"

namespace {

using cef::testing::ScopedCef;

// Records each process type it is asked about and appends a switch, so tests can see whether that
// switch reached the global command line; it also records whether context initialization arrived
// on the UI thread.
class RecordingApp : public CefApp, public CefBrowserProcessHandler {
 public:
  // CefInitialize calls this for the browser process with an empty process type, which is why the
  // initialize test expects {""}.
  void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) override {
    seen_types.push_back(process_type.ToString());
    command_line->AppendSwitch("added-by-app");
  }
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnContextInitialized() override { context_initialized_on_ui = CefCurrentlyOn(TID_UI); }

  std::vector<std::string> seen_types;
  bool context_initialized_on_ui = false;
  IMPLEMENT_REFCOUNTING(RecordingApp);
};

class CefProcessTest : public ::testing::Test {
 protected:
  // Runs after every test, including tests that initialized CEF themselves or failed part way, so
  // the next test again sees a null global command line and a failing CefPostTask.
  void TearDown() override { cef::testing::ResetCef(); }
};

// One command line, with the exit code CefExecuteProcess should return for it and the process
// types the app should have seen.
struct ExecuteCase {
  const wchar_t* command_line;
  int exit_code;
  std::vector<std::string> seen_types;
};

// Sub-processes run in-process: a command line with a "type" value returns 0
// at once after the application has seen it; without one (missing or empty)
// it is the browser process and gets -1.
TEST_F(CefProcessTest, ExecuteProcessSortsByTheTypeSwitch) {
  // An empty "--type=" counts as the browser process, like a missing switch: the result is -1 and
  // the app is not consulted.
  const ExecuteCase cases[] = {
      {L"Client.exe", -1, {}},
      {L"Client.exe --lang=zh-CN", -1, {}},
      {L"Client.exe --type=renderer", 0, {"renderer"}},
      {L"Client.exe --type=gpu-process", 0, {"gpu-process"}},
      {L"Client.exe --type=", -1, {}},
  };
  for (const auto& c : cases) {
    // Each wchar_t is narrowed to one char for the trace, which reads correctly only for ASCII
    // command lines.
    SCOPED_TRACE(std::string(c.command_line, c.command_line + wcslen(c.command_line)));
    cef::testing::SetProcessCommandLine(c.command_line);
    CefRefPtr<RecordingApp> app = new RecordingApp();
    // Browser-process lines return -1 without calling the app; the app sees the browser process
    // later, in CefInitialize, as the next test shows.
    EXPECT_EQ(c.exit_code, CefExecuteProcess(CefMainArgs(), app, nullptr));
    EXPECT_EQ(c.seen_types, app->seen_types);
  }
}

TEST_F(CefProcessTest, InitializeRecordsSettingsAndFreezesTheGlobalCommandLine) {
  // Null until CefInitialize; this holds only because TearDown reset the driver after earlier
  // tests.
  EXPECT_EQ(nullptr, CefCommandLine::GetGlobalCommandLine());
  cef::testing::SetProcessCommandLine(L"Client.exe --lang=zh-CN");
  CefSettings settings;
  settings.no_sandbox = 1;
  // locale is assigned through a CefString view onto the settings field and cache_path through
  // FromString; both are read back below from the driver's record.
  CefString(&settings.locale) = "zh-CN";
  CefString(&settings.cache_path).FromString("/data/cookie/gen-cookies");
  CefRefPtr<RecordingApp> app = new RecordingApp();

  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, app, nullptr));
  // The app saw exactly one call, for the browser process, whose type is the empty string.
  EXPECT_EQ(std::vector<std::string>{""}, app->seen_types);
  EXPECT_TRUE(app->context_initialized_on_ui);

  auto recorded = cef::testing::InitializedSettings();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(1, recorded->no_sandbox);
  EXPECT_EQ(CefString("zh-CN"), CefString(&recorded->locale));
  EXPECT_EQ("/data/cookie/gen-cookies", CefString(&recorded->cache_path).ToString());

  auto global = CefCommandLine::GetGlobalCommandLine();
  ASSERT_NE(nullptr, global);
  EXPECT_TRUE(global->IsReadOnly());
  EXPECT_TRUE(global->HasSwitch("lang"));
  EXPECT_TRUE(global->HasSwitch("added-by-app"));
  // The global command line is read-only after initialization, so this append is dropped without
  // an error.
  global->AppendSwitch("later");
  EXPECT_FALSE(global->HasSwitch("later"));

  // A second initialization in the same run fails.
  EXPECT_FALSE(CefInitialize(CefMainArgs(), settings, app, nullptr));
}

TEST_F(CefProcessTest, OnlyTheSingleThreadedLoopIsModelled) {
  CefSettings settings;
  // Asking for the multi-threaded message loop makes CefInitialize fail, and no UI thread is set
  // up afterwards.
  settings.multi_threaded_message_loop = 1;
  EXPECT_FALSE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));
}

// Tasks of the UI queue run in posting order among the other messages posted
// to the UI thread.
TEST_F(CefProcessTest, UiTasksRunInPostingOrderAmongWindowMessages) {
  ScopedCef cef;
  std::vector<std::string> order;
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpszClassName = L"OrderTest";
  // A captureless lambda converts to a WNDPROC; WM_APP's lparam carries the order vector so the
  // window can append to it.
  window_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (message == WM_APP) reinterpret_cast<std::vector<std::string>*>(lparam)->push_back("message");
    return DefWindowProcW(hwnd, message, wparam, lparam);
  };
  RegisterClassExW(&window_class);
  HWND window = CreateWindowExW(0, L"OrderTest", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);

  // Task, window message, task: the expected order shows that UI tasks and plain window messages
  // share one queue, and nothing runs before the pump.
  CefPostTask(TID_UI, base::Bind([](std::vector<std::string>* o) { o->push_back("task 1"); }, &order));
  PostMessageW(window, WM_APP, 0, reinterpret_cast<LPARAM>(&order));
  CefPostTask(TID_UI, base::Bind([](std::vector<std::string>* o) { o->push_back("task 2"); }, &order));
  EXPECT_TRUE(order.empty());
  cef::testing::PumpUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"task 1", "message", "task 2"}), order);
}

struct ThreadAnswers {
  bool ui, io, renderer;
};

// Which of the three CEF threads the caller counts as being on.
ThreadAnswers Answers() { return {CefCurrentlyOn(TID_UI), CefCurrentlyOn(TID_IO), CefCurrentlyOn(TID_RENDERER)}; }

// CefCurrentlyOn answers by the queue whose task is running.
TEST_F(CefProcessTest, CurrentlyOnAnswersByTheRunningQueue) {
  ScopedCef cef;
  const int render = cef::testing::StartRenderProcess(nullptr);
  // in_worker starts all true, so a worker that never wrote would fail its check; the others start
  // all false.
  ThreadAnswers in_ui{}, in_io{}, in_render{}, in_worker{true, true, true};
  CefPostTask(TID_UI, base::Bind([](ThreadAnswers* a) { *a = Answers(); }, &in_ui));
  CefPostTask(TID_IO, base::Bind([](ThreadAnswers* a) { *a = Answers(); }, &in_io));
  cef::testing::RunInRenderProcess(render, [&] { in_render = Answers(); });
  std::thread([&] { in_worker = Answers(); }).join();
  cef::testing::PumpUntilIdle();

  // Outside any task, the test thread itself counts as the UI thread.
  const ThreadAnswers outside = Answers();
  EXPECT_TRUE(outside.ui && !outside.io && !outside.renderer);
  EXPECT_TRUE(in_ui.ui && !in_ui.io && !in_ui.renderer);
  EXPECT_TRUE(!in_io.ui && in_io.io && !in_io.renderer);
  EXPECT_TRUE(!in_render.ui && !in_render.io && in_render.renderer);
  // A plain std::thread counts as none of the CEF threads.
  EXPECT_TRUE(!in_worker.ui && !in_worker.io && !in_worker.renderer);
}

TEST_F(CefProcessTest, PostTaskRefusesThreadsItCannotReach) {
  // Each refusal returns false: before CefInitialize, for TID_FILE, for TID_RENDERER outside a
  // render process, and for a null task.
  auto nothing = base::Bind([] {});
  EXPECT_FALSE(CefPostTask(TID_UI, nothing));  // before CefInitialize

  ScopedCef cef;
  EXPECT_TRUE(CefPostTask(TID_UI, nothing));
  EXPECT_TRUE(CefPostTask(TID_IO, nothing));
  EXPECT_FALSE(CefPostTask(TID_FILE, nothing));
  EXPECT_FALSE(CefPostTask(TID_RENDERER, nothing));  // not inside a render process
  EXPECT_FALSE(CefPostTask(TID_UI, CefRefPtr<CefTask>()));
}

// A render process posts TID_RENDERER tasks to its own queue.
TEST_F(CefProcessTest, RenderTasksStayInTheirRenderProcess) {
  ScopedCef cef;
  const int first = cef::testing::StartRenderProcess(nullptr);
  const int second = cef::testing::StartRenderProcess(nullptr);
  std::vector<int> ran;
  // Runs code inside one render process that posts a task, tagged with that process's handle, to
  // TID_RENDERER.
  const auto post_back = [&](int render) {
    cef::testing::RunInRenderProcess(render, [&ran, render] {
      EXPECT_TRUE(CefPostTask(TID_RENDERER, base::Bind([](std::vector<int>* r, int id) { r->push_back(id); }, &ran,
                                                       render)));
    });
  };
  post_back(first);
  post_back(second);
  cef::testing::PumpUntilIdle();
  // Each task ran once, in the order the two processes posted them.
  EXPECT_EQ((std::vector<int>{first, second}), ran);
}

TEST_F(CefProcessTest, WorkerThreadTasksRunOnTheUiThread) {
  ScopedCef cef;
  std::atomic<bool> ran_on_ui{false};
  // The post comes from a non-CEF thread that has already ended before any pumping, yet the task
  // still runs on the UI thread.
  std::thread worker([&] {
    CefPostTask(TID_UI, base::Bind([](std::atomic<bool>* flag) { *flag = CefCurrentlyOn(TID_UI); }, &ran_on_ui));
  });
  worker.join();
  // Pumps until the flag is set, giving up after 5000 ms.
  EXPECT_TRUE(win32::testing::PumpUntil([&] { return ran_on_ui.load(); }, 5000));
}

// Ref-counted object that counts its Touch calls, used to see when a bound closure holds a
// reference.
class Counted : public CefBaseRefCounted {
 public:
  void Touch() { ++touched; }
  int touched = 0;
  IMPLEMENT_REFCOUNTING(Counted);
};

// A bound closure keeps its object alive; Unretained does not hold it.
TEST_F(CefProcessTest, ClosuresKeepReferencesUntilTheyRunOrAreDropped) {
  ScopedCef cef;
  CefRefPtr<Counted> object = new Counted();
  // Binding the raw pointer of a ref-counted object takes a reference, so the object has two
  // owners until the task runs and is released.
  CefPostTask(TID_UI, base::Bind(&Counted::Touch, object.get()));
  EXPECT_FALSE(object->HasOneRef());
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(1, object->touched);
  EXPECT_TRUE(object->HasOneRef());

  // base::Unretained binds without a reference, so the count stays at one; the caller must keep
  // the object alive until the task runs.
  CefPostTask(TID_UI, base::Bind(&Counted::Touch, base::Unretained(object.get())));
  EXPECT_TRUE(object->HasOneRef());
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(2, object->touched);

  // Tasks still pending at shutdown are released without running.
  CefPostTask(TID_UI, base::Bind(&Counted::Touch, object.get()));
  CefShutdown();
  EXPECT_TRUE(object->HasOneRef());
  EXPECT_EQ(2, object->touched);
}

TEST_F(CefProcessTest, MessageLoopRunsUntilQuit) {
  ScopedCef cef;
  std::vector<int> ran;
  std::thread worker;
  // Task 1 records, task 2 quits the loop, and task 3 records and starts a thread that quits. The
  // first CefRunMessageLoop returns after task 2 and before task 3, so only 1 is recorded.
  CefPostTask(TID_UI, base::Bind([](std::vector<int>* r) { r->push_back(1); }, &ran));
  CefPostTask(TID_UI, base::Bind([] { CefQuitMessageLoop(); }));
  CefPostTask(TID_UI, base::Bind(
                          [](std::vector<int>* r, std::thread* w) {
                            r->push_back(3);
                            *w = std::thread([] { CefQuitMessageLoop(); });
                          },
                          &ran, &worker));
  CefRunMessageLoop();
  EXPECT_EQ(std::vector<int>{1}, ran);

  // The last task quits from another thread, which wakes the waiting loop.
  CefRunMessageLoop();
  // Task 3 stored the thread while the loop ran; it must be joined before the std::thread is
  // destroyed, since destroying a joinable thread terminates the program.
  worker.join();
  EXPECT_EQ((std::vector<int>{1, 3}), ran);
}

TEST_F(CefProcessTest, GlobalCookieManagerRequestsAreCountedAndCallbacksRunOnIo) {
  // Records whether the completion callback ran on the IO thread.
  class Completion : public CefCompletionCallback {
   public:
    void OnComplete() override { on_io = CefCurrentlyOn(TID_IO); }
    bool on_io = false;
    IMPLEMENT_REFCOUNTING(Completion);
  };
  ScopedCef cef;
  CefRefPtr<Completion> completion = new Completion();
  // Both calls return the same manager and each counts as a request, so the count is 2; the
  // completion waits for the pump and then runs on IO.
  auto manager = CefCookieManager::GetGlobalManager(completion);
  ASSERT_NE(nullptr, manager);
  EXPECT_EQ(manager.get(), CefCookieManager::GetGlobalManager(nullptr).get());
  EXPECT_EQ(2, cef::testing::CookieManagerRequests());
  EXPECT_FALSE(completion->on_io);
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(completion->on_io);
}

// This process's windows of a class.
int WindowsOfClass(const std::wstring& name) {
  // State handed to the callback through LPARAM: the wanted class name and a running count.
  struct Count {
    std::wstring name;
    int found = 0;
  } count{name};
  EnumWindows(
      [](HWND hwnd, LPARAM l) {
        auto* c = reinterpret_cast<Count*>(l);
        // Class names of 64 characters or more are cut to 63 and so never match; when
        // GetClassNameW returns 0 the window is skipped.
        wchar_t found[64] = {};
        DWORD pid = 0;
        // EnumWindows lists the top-level windows of every process, so windows of other processes
        // are filtered out by process id.
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == GetCurrentProcessId() && GetClassNameW(hwnd, found, 64) && c->name == found) ++c->found;
        // Returning TRUE keeps the enumeration going over all windows.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count.found;
}

// Counts WM_DESTROY and WM_NCDESTROY reaching render-made windows; the lifetime tests reset it and
// expect 0, showing that an ended process's windows go without their procedure running.
int g_render_window_messages = 0;

LRESULT CALLBACK RenderWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY || message == WM_NCDESTROY) ++g_render_window_messages;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A window that code of the render process makes while it runs there.
HWND MakeWindowIn(int render) {
  // The window is created while code runs inside the render process, so it belongs to that process
  // and must go with it.
  HWND made = nullptr;
  cef::testing::RunInRenderProcess(render, [&made] {
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = RenderWindowProc;
    cls.lpszClassName = L"RenderMade";
    RegisterClassExW(&cls);
    made = CreateWindowExW(0, L"RenderMade", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  });
  cef::testing::PumpUntilIdle();
  return made;
}

// Class of the windows behind the CEF task queues; each render process adds one window to the
// count.
constexpr wchar_t kQueueWindow[] = L"CefTaskQueueWindow";

// Client with no handlers, used only to create a browser through CefBrowserHost.
class PlainClient : public CefClient {
  IMPLEMENT_REFCOUNTING(PlainClient);
};

// A render process's windows (its task queue's and those its code made) go
// when it ends, as a real process's windows go with it, and no message
// reaches them: a process that CEF started for a browser ends once its last
// browser has gone.
TEST_F(CefProcessTest, ARenderProcessStartedForABrowserEndsWithItsLastBrowserAndTakesItsWindows) {
  ScopedCef cef;
  const int browser_queues = WindowsOfClass(kQueueWindow);  // the UI and IO queues
  CefWindowInfo info;
  info.SetAsPopup(nullptr, "");
  ASSERT_TRUE(
      CefBrowserHost::CreateBrowser(info, new PlainClient(), "https://a.example/", CefBrowserSettings(), nullptr));
  cef::testing::PumpUntilIdle();
  ASSERT_EQ(cef::testing::OpenBrowsers().size(), 1u);
  const int browser = cef::testing::OpenBrowsers().front();
  // CEF itself started this render process for the new browser, unlike StartRenderProcess in the
  // next test.
  const int render = cef::testing::RenderProcessOf(browser);
  // The popup opens in its opener's render process, so that process now shows two browsers.
  cef::testing::OpenPopup(browser, "https://a.example/popup");
  cef::testing::PumpUntilIdle();
  ASSERT_EQ(cef::testing::OpenBrowsers().size(), 2u);
  const int popup = cef::testing::OpenBrowsers().back();
  ASSERT_EQ(cef::testing::RenderProcessOf(popup), render) << "a popup shares its opener's process";
  const HWND made = MakeWindowIn(render);
  ASSERT_TRUE(IsWindow(made));
  // The render process's queue window adds one to the count taken before any browser existed.
  EXPECT_EQ(WindowsOfClass(kQueueWindow), browser_queues + 1);

  // Closing the popup leaves the opener open, so the process and the window made in it remain.
  cef::testing::DestroyBrowser(popup);
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(cef::testing::RunInRenderProcess(render, [] {})) << "the opener still shows a page of it";
  EXPECT_TRUE(IsWindow(made));

  // Reset just before the last browser goes, so only destroy messages from the ending process
  // could be counted.
  g_render_window_messages = 0;
  cef::testing::DestroyBrowser(browser);
  cef::testing::PumpUntilIdle();
  // RunInRenderProcess returns false once the process has ended.
  EXPECT_FALSE(cef::testing::RunInRenderProcess(render, [] {}));
  EXPECT_FALSE(IsWindow(made));
  EXPECT_EQ(WindowsOfClass(kQueueWindow), browser_queues);
  EXPECT_EQ(WindowsOfClass(L"RenderMade"), 0);
  EXPECT_EQ(g_render_window_messages, 0) << "no code of an ended process runs";
}

// A render process that the driver started outlives its browsers, until it
// crashes: then its windows go too.
TEST_F(CefProcessTest, ARenderProcessThatCrashesTakesItsWindows) {
  ScopedCef cef;
  const int browser_queues = WindowsOfClass(kQueueWindow);
  const int render = cef::testing::StartRenderProcess(nullptr);
  // The browser is made and destroyed at once; because the driver started this process, the
  // process outlives that browser, as the next check confirms.
  cef::testing::DestroyBrowser(cef::testing::CreateBrowser(render, "https://a.example/"));
  cef::testing::PumpUntilIdle();
  ASSERT_TRUE(cef::testing::RunInRenderProcess(render, [] {}));
  const HWND made = MakeWindowIn(render);
  ASSERT_TRUE(IsWindow(made));
  const int browser = cef::testing::CreateBrowser(render, "https://b.example/");
  cef::testing::PumpUntilIdle();

  g_render_window_messages = 0;
  // CrashRenderProcess is given the browser, and the process showing it is the one that ends.
  cef::testing::CrashRenderProcess(browser);
  cef::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(made));
  EXPECT_EQ(WindowsOfClass(kQueueWindow), browser_queues);
  EXPECT_EQ(g_render_window_messages, 0);
}

}  // namespace
