// The program's close through the browser manager: offline reports answered
// by a loopback service through the real HTTP client, the browser windows'
// ends, the main frame's WM_CLOSE and the end of the message loop; the close
// of the WeChat windows alone, the logout of all and the reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "SecretWatch.h"
#include "browser_manager_fixture.h"
#include "cef/testing/cef_driver.h"
#include "services/ServiceUrls.h"
#include "support/shell_fixture.h"
#include "win32/testing/module_driver.h"

namespace browser_manager_test {
namespace {

constexpr char kTicket[] = "Cl0seT1cket";

::testing::Environment* const kSecretWatch =
    ::testing::AddGlobalTestEnvironment(new test_support::SecretWatch({kTicket}));

// Answers each state report once its uin is let through (bounded in real
// time), or never.
class StateService {
 public:
  StateService() {
    server_.AnswerWith([this](const test_support::RecordedRequest& request) {
      const std::string uin = UinOf(request.target);
      std::unique_lock<std::mutex> lock(mutex_);
      arrived_.push_back(request.target);
      changed_.notify_all();
      if (stall_) return test_support::Reply(200, "", test_support::ScriptedReply::Framing::kStall);
      changed_.wait_for(lock, std::chrono::seconds(20), [&] { return all_ || open_.count(uin) > 0; });
      return test_support::Reply(200, R"({"error_code":0})");
    });
  }
  ~StateService() { OpenAll(); }

  void Open(const std::string& uin) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.insert(uin);
    changed_.notify_all();
  }
  void OpenAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    all_ = true;
    changed_.notify_all();
  }
  void NeverAnswer() {
    std::lock_guard<std::mutex> lock(mutex_);
    stall_ = true;
  }
  std::string Url() const { return server_.Url("/state?uid=%d&unit_id=%d&ticket=%s&wxuin=%s&state=%d"); }
  // Waits (bounded) until n reports have arrived, answered or not.
  bool WaitForRequests(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return arrived_.size() >= n; });
  }
  // Request targets in order of arrival.
  std::vector<std::string> Targets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrived_;
  }
  std::vector<std::string> Uins() {
    std::vector<std::string> uins;
    for (const std::string& target : Targets()) uins.push_back(UinOf(target));
    return uins;
  }

 private:
  static std::string UinOf(const std::string& target) {
    for (const auto& [name, value] : test_support::DecodeQuery(target))
      if (name == "wxuin") return value;
    return "";
  }

  test_support::LoopbackHttpServer server_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> open_;
  std::vector<std::string> arrived_;
  bool all_ = false;
  bool stall_ = false;
};

// A WM_CLOSE held back from a window until released.
class HeldClose {
 public:
  explicit HeldClose(HWND window) : window_(window) {
    held_ = false;
    s_original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Hold)));
  }
  bool held() const { return held_; }
  void Release() {
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_original));
    if (held_) PostMessageW(window_, WM_CLOSE, 0, 0);
  }

 private:
  static LRESULT CALLBACK Hold(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
      held_ = true;
      return 0;
    }
    return CallWindowProcW(s_original, hwnd, message, wParam, lParam);
  }
  static inline WNDPROC s_original = nullptr;
  static inline bool held_ = false;
  HWND window_;
};

class BrowserManagerCloseTest : public shell_test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(cef_.initialized());
    test_support::ClearProxyEnvironment();
    dir.WriteFile("program/test.ini", "[url]\nset-state=" + service_.Url() + "\n");
    {
      win32::testing::ExecutablePathScope exe(dir.WPath("program/Client"));
      LoadUrlOverrides();
    }
    context_ = Start();
    delete context_->m_pBrowserManager;
    manager_ = new TestManager(context_->m_pDispatcher, &log_);
    context_->m_pBrowserManager = manager_;
    context_->SetLoginInfo(nullptr, 7, 9, kTicket);
    RegisterHostWindowClass(GetModuleHandleW(nullptr));
    ASSERT_EQ(CreateHostChildWindow(GetModuleHandleW(nullptr), FrameWindow()), 1);
    context_->m_pMainFrameController->AttachHostWindow();
    ASSERT_EQ(manager_->CreateWorkbench(), 1);
    cef::testing::PumpUntilIdle();
    ASSERT_TRUE(manager_->workbench()->GetBrowser());
  }
  void TearDown() override {
    service_.OpenAll();
    ShellTest::TearDown();
    cef::testing::ResetCef();
    LoadUrlOverrides();
  }

  RecordingWechat* Account(const std::string& uin, const std::string& nick) {
    RecordingWechat* window = manager_->AddAccount(uin, nick);
    cef::testing::PumpUntilIdle();
    return window;
  }
  void Quit() { context_->OnTrayExit(); }
  // The main frame is there and shown: no WM_CLOSE reached it.
  bool FrameOpen() { return IsWindow(FrameWindow()) && IsWindowVisible(FrameWindow()); }
  size_t Requests() const { return records_.Find(google::GLOG_INFO, "Request:").size(); }
  size_t Answers() const { return records_.Find(google::GLOG_INFO, "response:").size(); }
  bool AnswersReach(size_t n) {
    return win32::testing::PumpUntil([&] { return Answers() >= n; });
  }
  // The frame and with it the host window are gone, and the loop's quit was
  // asked for: the loop then ends before it takes the WM_QUIT posted here.
  bool ProgramEnds() {
    if (IsWindow(FrameWindow()) || IsWindow(g_hHostWindow)) return false;
    PostQuitMessage(0);
    CefRunMessageLoop();
    win32::testing::PumpUntilIdle();
    return win32::testing::TakeQuit();
  }
  // The quit ends the program once the workbench has closed, whose close
  // is held back until after a second quit.
  void QuitAndEndWithTheWorkbench() {
    HeldClose workbench(manager_->workbench()->GetHostWindow());
    Quit();
    cef::testing::PumpUntilIdle();
    EXPECT_TRUE(workbench.held());
    EXPECT_TRUE(manager_->IsWechatsAndPopupsClosed());
    EXPECT_TRUE(FrameOpen());
    Quit();
    workbench.Release();
    cef::testing::PumpUntilIdle();
    EXPECT_TRUE(ProgramEnds());
    EXPECT_EQ(Requests(), 0u);
  }
  Log Only(const std::string& prefix) const {
    Log found;
    for (const std::string& entry : log_)
      if (entry.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
    return found;
  }
  Log LoggedOut() const {
    Log found;
    for (const std::string& entry : log_)
      if (entry.compare(0, 9, "loginOut ") == 0) found.push_back(entry);
    return found;
  }

  StateService service_;
  cef::testing::ScopedCef cef_;
  test_support::LogCapture records_;
  Log log_;
  CMainContext* context_ = nullptr;
  TestManager* manager_ = nullptr;  // owned by the context
};

// Two logged-in accounts and one not logged in; the windows end before the
// answers, which come in the other order.
TEST_F(BrowserManagerCloseTest, QuitWaitsForTheWindowsThenBothAnswers) {
  Account("1", "a");
  Account("", "");
  Account("2", "b");
  Quit();
  ASSERT_TRUE(service_.WaitForRequests(2));
  std::vector<std::string> targets = service_.Targets();
  std::sort(targets.begin(), targets.end());  // two transfers at once
  for (size_t i = 0; i < targets.size(); ++i)
    EXPECT_EQ(targets[i], "/state?uid=7&unit_id=9&ticket=" + std::string(kTicket) + "&wxuin=" + std::to_string(i + 1) +
                              "&state=0");
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(manager_->IsAllClosed());
  EXPECT_EQ(manager_->GetClosedWindows().size(), 4u);
  EXPECT_TRUE(FrameOpen());

  service_.Open("2");
  ASSERT_TRUE(AnswersReach(1));
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(FrameOpen());

  service_.Open("1");
  ASSERT_TRUE(AnswersReach(2));
  win32::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(FrameWindow()));
  EXPECT_TRUE(ProgramEnds());
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Requests(), 2u);
}

// Both answers first; the workbench, the last window, ends after them.
TEST_F(BrowserManagerCloseTest, QuitWaitsForTheLastWindowAfterTheAnswers) {
  Account("1", "a");
  Account("2", "b");
  HeldClose workbench(manager_->workbench()->GetHostWindow());
  service_.OpenAll();
  Quit();
  ASSERT_TRUE(AnswersReach(2));
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(Only("all states sent").size(), 1u);
  EXPECT_TRUE(manager_->GetWechatWindows().empty());
  EXPECT_TRUE(workbench.held());
  EXPECT_FALSE(manager_->IsAllClosed());
  EXPECT_TRUE(FrameOpen());

  workbench.Release();
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(ProgramEnds());
  // The deadline was stopped with the answers.
  win32::testing::AdvanceTime(5000);
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(Errors().empty());
}

// Without a service login no report starts and none is waited for; without
// WeChat windows the frame closes once the workbench has. A second quit
// meanwhile does nothing.
TEST_F(BrowserManagerCloseTest, NotLoggedInTheReportsAreNotWaitedFor) {
  context_->SetLoginInfo(nullptr, 7, 9, "");
  Account("1", "a");
  QuitAndEndWithTheWorkbench();
}

TEST_F(BrowserManagerCloseTest, WithoutWechatWindowsTheWorkbenchIsAllThereIs) { QuitAndEndWithTheWorkbench(); }

TEST_F(BrowserManagerCloseTest, ASecondQuitSendsNothingMore) {
  Account("1", "a");
  Quit();
  Quit();
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(Requests(), 1u);
  Quit();
  EXPECT_EQ(Requests(), 1u);
  EXPECT_TRUE(FrameOpen());
  service_.OpenAll();
  ASSERT_TRUE(AnswersReach(1));
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(ProgramEnds());
  EXPECT_EQ(Requests(), 1u);
}

// A service that never answers: the frame closes 5 s after the quit, with
// one ERROR record.
TEST_F(BrowserManagerCloseTest, UnansweredReportsEndAfterFiveSeconds) {
  service_.NeverAnswer();
  Account("1", "a");
  Account("2", "b");
  Quit();
  ASSERT_TRUE(service_.WaitForRequests(2));
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(manager_->IsAllClosed());
  win32::testing::AdvanceTime(4999);
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(FrameOpen());
  EXPECT_TRUE(Errors().empty());
  win32::testing::AdvanceTime(1);
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(ProgramEnds());
  EXPECT_EQ(Errors(), (std::vector<std::string>{"BrowserManager.cpp: offline state reports unanswered, closing anyway"}));
  win32::testing::AdvanceTime(10000);
  win32::testing::PumpUntilIdle();
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Answers(), 0u);
}

// A WeChat window whose host window could not be made counts as closed at
// once; a popup still waiting for its browser closes when CEF makes it.
TEST_F(BrowserManagerCloseTest, WindowsWithoutAHostDoNotHoldTheQuit) {
  service_.OpenAll();
  manager_->fail_next_wechat_host = true;
  RecordingWechat* failed = Account("1", "a");
  ASSERT_EQ(failed->GetHostWindow(), nullptr);
  Account("2", "b");
  // The quit comes while CEF is about to make a page's popup.
  CefRefPtr<PopupHandler> opener = new PopupHandler(manager_);
  opener->after_popup = [this] {
    Quit();
    // The WeChat window without a host is taken as closed at once.
    EXPECT_EQ(manager_->GetWechatWindows().size(), 1u);
    EXPECT_EQ(manager_->GetClosedWindows().size(), 1u);
    EXPECT_EQ(manager_->GetPopups().size(), 1u);
    EXPECT_FALSE(manager_->GetPopups()[0]->GetBrowser());
  };
  const int opener_id =
      cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr), "https://opener.example/", opener.get());
  cef::testing::OpenPopup(opener_id, "https://popup.example/");
  ASSERT_TRUE(AnswersReach(2));
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(ProgramEnds());
  EXPECT_EQ(manager_->GetClosedWindows().size(), 4u);
}

// A quit while "toPassport" closes the WeChat windows is kept: the workbench
// closes too and the program ends once the report is answered.
TEST_F(BrowserManagerCloseTest, AQuitDuringToPassportEndsTheProgram) {
  Account("1", "a");
  manager_->CloseAllWechatWindows();
  Quit();
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(Requests(), 1u);
  EXPECT_TRUE(manager_->IsAllClosed());
  EXPECT_TRUE(FrameOpen());
  service_.Open("1");
  ASSERT_TRUE(AnswersReach(1));
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(ProgramEnds());
}

// "toPassport": the carrier is hidden once the WeChat windows and popups are
// gone and the reports answered; the workbench stays, and the next one works
// again.
TEST_F(BrowserManagerCloseTest, ToPassport) {
  // Nothing to close: nothing happens, and nothing stays set.
  manager_->CloseAllWechatWindows();
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(Requests(), 0u);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string uin = std::to_string(round + 1);  // its answer is held until let through
    Account(uin, "a");
    Account("", "");
    manager_->OpenPopupWindow("https://popup.example/", "");
    cef::testing::PumpUntilIdle();
    manager_->SwitchWechat(uin, "a");
    ASSERT_TRUE(manager_->IsWechatCarrierVisible());
    manager_->CloseAllWechatWindows();
    cef::testing::PumpUntilIdle();
    EXPECT_TRUE(manager_->IsWechatsAndPopupsClosed());
    EXPECT_TRUE(manager_->IsWechatCarrierVisible());  // the answer is still due
    service_.Open(uin);
    ASSERT_TRUE(AnswersReach(round + 1u));
    win32::testing::PumpUntilIdle();
    EXPECT_FALSE(manager_->IsWechatCarrierVisible());
    EXPECT_EQ(Requests(), round + 1u);
    EXPECT_NE(manager_->GetWorkbenchWindow(), nullptr);
    EXPECT_TRUE(FrameOpen());
  }
}

// The workbench leaves manage mode: every account is reported to the
// workbench as logged out and closes, without an offline report.
TEST_F(BrowserManagerCloseTest, LogoutAllWechats) {
  Account("1", "a");
  Account("", "");
  Account("2", "b");
  manager_->OpenPopupWindow("https://popup.example/", "");
  cef::testing::PumpUntilIdle();
  manager_->SwitchWechat("2", "b");
  log_.clear();
  manager_->LogoutAllWechats(1);
  EXPECT_EQ(LoggedOut(), (Log{"loginOut 1", "loginOut 2"}));
  EXPECT_EQ(manager_->GetActiveWechat(), nullptr);
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(manager_->IsWechatsAndPopupsClosed());
  EXPECT_NE(manager_->GetWorkbenchWindow(), nullptr);
  EXPECT_EQ(Requests(), 0u);
  EXPECT_TRUE(FrameOpen());
  // The close flags stay clear: a quit still works.
  Quit();
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(ProgramEnds());
}

// The workbench's refresh: pending until the workbench's main frame has
// loaded again; then the WeChat windows reload with empty mention and reply
// lists, and the refresh animation stops.
TEST_F(BrowserManagerCloseTest, ReloadAll) {
  RecordingWechat* a = Account("1", "a");
  RecordingWechat* b = Account("2", "b");
  a->AddReply("m1");
  b->AddReply("m2");
  CMainFrame* frame = Frame();
  frame->FindControl(L"refreshgif")->SetVisible(true);
  frame->FindControl(L"refreshbtn")->SetVisible(false);
  const int workbench = manager_->workbench()->GetBrowser()->GetIdentifier();
  const auto reloads = [](CBrowserWindow* window) { return cef::testing::Reloads(window->GetBrowser()->GetIdentifier()); };

  manager_->ReloadAll();
  manager_->ReloadAll();
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(cef::testing::Reloads(workbench), 1);
  CefRefPtr<CefBrowser> browser = manager_->workbench()->GetBrowser();
  const int64 sub = cef::testing::CreateFrame(workbench, "https://sub.example/");
  log_.clear();
  manager_->OnWorkbenchLoaded(browser, browser->GetFrame(sub), 200);
  cef::testing::PumpUntilIdle();
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(reloads(a), 0);

  manager_->OnWorkbenchLoaded(browser, browser->GetMainFrame(), 200);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(Only("updateWechats"), (Log{"updateWechats " + manager_->BuildWechatListJson().ToString()}));
  EXPECT_EQ(Only("setMute"), (Log{"setMute 0"}));
  EXPECT_EQ(Only("updateReplyList"), (Log{"updateReplyList []", "updateReplyList []"}));
  EXPECT_EQ(reloads(a), 1);
  EXPECT_EQ(reloads(b), 1);
  EXPECT_EQ(a->MentionCount(), 0u);
  EXPECT_EQ(b->MentionCount(), 0u);
  EXPECT_FALSE(frame->FindControl(L"refreshgif")->IsVisible());
  EXPECT_TRUE(frame->FindControl(L"refreshbtn")->IsVisible());

  // A later load is not a reload.
  manager_->OnWorkbenchLoaded(browser, browser->GetMainFrame(), 200);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(reloads(a), 1);

  // The mute state follows the sound setting.
  dir.WriteFile("data/Kestrel/ZEL/zel.ini", "[Notice]\nNotifySound=0\n");
  log_.clear();
  manager_->OnWorkbenchLoaded(browser, browser->GetMainFrame(), 200);
  EXPECT_EQ(Only("setMute"), (Log{"setMute 1"}));

  // Without a workbench the reload stays pending.
  PostMessageW(manager_->workbench()->GetHostWindow(), WM_CLOSE, 0, 0);
  cef::testing::PumpUntilIdle();
  ASSERT_EQ(manager_->GetWorkbenchWindow(), nullptr);
  manager_->ReloadAll();
  manager_->OnWorkbenchLoaded(a->GetBrowser(), a->GetBrowser()->GetMainFrame(), 200);
  cef::testing::PumpUntilIdle();
  EXPECT_EQ(reloads(a), 2);
}

}  // namespace
}  // namespace browser_manager_test
