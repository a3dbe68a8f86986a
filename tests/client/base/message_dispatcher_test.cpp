/*
 * Tests CMessageDispatcher, which owns a hidden window and hands timers and registered message
 * numbers to IMessageReceiver objects on the thread that pumps that window. Receiver records each
 * delivery as an (id, wParam, lParam) tuple, together with the calling thread. The fixture creates
 * the dispatcher in SetUp and runs a manual clock, so timer ticks come only from AdvanceTime. It
 * resets the window system in TearDown. Most cases end with Probe, so each expected list is what
 * one second of time and one post of each of two numbers brought to a receiver.
 */
#include "base/MessageDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "base/DispatcherIds.h"
#include "win32/clock.h"
#include "win32/testing/clock_driver.h"
#include "win32/testing/message_driver.h"

namespace {

using Delivery = std::tuple<UINT, WPARAM, LPARAM>;
using Deliveries = std::vector<Delivery>;

class Receiver : public IMessageReceiver {
 public:
  // The delivery is logged before on_message runs, so a receiver that acts on itself still records
  // the call that triggered it.
  void OnMessage(UINT id, WPARAM wParam, LPARAM lParam) override {
    log.emplace_back(id, wParam, lParam);
    threads.push_back(GetCurrentThreadId());
    if (on_message) on_message(id);
  }

  Deliveries log;
  std::vector<DWORD> threads;
  std::function<void(UINT)> on_message;
};

class MessageDispatcherTest : public ::testing::Test {
 public:  // the table's steps reach the fixture
  // Create returns 1 on success, and also when the window already exists.
  void SetUp() override { ASSERT_EQ(dispatcher.Create(), 1); }
  void TearDown() override { win32::testing::ResetWindowing(); }

  // What every case ends with: a second of time, then one post of each of two
  // numbers.
  void Probe() {
    // A 500 ms timer fires twice in this second and a 1000 ms timer once, which gives the two and
    // one tuples in the expectations.
    win32::testing::AdvanceTime(1000);
    PostMessageW(dispatcher.GetHWND(), WM_LOG_ZIP_DONE, 11, 12);
    PostMessageW(dispatcher.GetHWND(), tray_message, 21, 22);
    win32::testing::PumpUntilIdle();
  }

  win32::testing::ManualClockScope clock;
  // Registered by name, so its number is known only at run time.
  const UINT tray_message = RegisterWindowMessageW(TRAY_CALLBACK_MESSAGE_NAME);
  CMessageDispatcher dispatcher;
  Receiver a;
  Receiver b;
};

TEST_F(MessageDispatcherTest, RegistrationsAndTheirDeliveries) {
  const Delivery zip{WM_LOG_ZIP_DONE, 11, 12};
  struct Case {
    const char* name;
    std::function<void(MessageDispatcherTest&)> act;
    Deliveries to_a;
    Deliveries to_b;
  };
  const Case cases[] = {
      {"a timer arrives as (id, 0, 0)",
       [](MessageDispatcherTest& t) { EXPECT_EQ(t.dispatcher.StartTimer(TIMER_TRAY_FLASH, 500, &t.a), 1u); },
       {{1, 0, 0}, {1, 0, 0}},
       {}},
      {"a running timer keeps its period and receiver",
       [](MessageDispatcherTest& t) {
         // The second start of id 1 returns 0 and keeps the 500 ms period and receiver a, so a
         // gets two ticks and b none.
         EXPECT_EQ(t.dispatcher.StartTimer(1, 500, &t.a), 1u);
         EXPECT_EQ(t.dispatcher.StartTimer(1, 200, &t.b), 0u);
       },
       {{1, 0, 0}, {1, 0, 0}},
       {}},
      {"a second registration of a number is refused",
       [](MessageDispatcherTest& t) {
         EXPECT_EQ(t.dispatcher.RegisterMessage(WM_LOG_ZIP_DONE, &t.a), 1);
         EXPECT_EQ(t.dispatcher.RegisterMessage(WM_LOG_ZIP_DONE, &t.b), 0);
       },
       {zip},
       {}},
      {"removing a receiver forgets its timers and messages only",
       [](MessageDispatcherTest& t) {
         t.dispatcher.StartTimer(TIMER_TRAY_FLASH, 500, &t.a);
         t.dispatcher.StartTimer(TIMER_MAIN_TICK, 500, &t.a);
         t.dispatcher.RegisterMessage(WM_LOG_ZIP_DONE, &t.a);
         t.dispatcher.StartTimer(TIMER_INSTALLER_WATCH, 1000, &t.b);
         t.dispatcher.RegisterMessage(t.tray_message, &t.b);
         // Only a's two timers and message go. b keeps its 1000 ms timer (one tick, id 6) and the
         // tray message. The KillTimer failures show the window timers themselves were killed.
         t.dispatcher.RemoveReceiver(&t.a);
         EXPECT_FALSE(KillTimer(t.dispatcher.GetHWND(), TIMER_TRAY_FLASH)) << "killed";
         EXPECT_FALSE(KillTimer(t.dispatcher.GetHWND(), TIMER_MAIN_TICK)) << "killed";
       },
       {},
       {{6, 0, 0}, {tray_message, 21, 22}}},
      {"a stopped timer delivers no more",
       [](MessageDispatcherTest& t) {
         t.dispatcher.StartTimer(TIMER_LOG_UPLOAD_CHECK, 300, &t.a);
         // One tick falls due within these 300 ms; stopping the timer afterwards leaves that tick
         // as its only delivery.
         win32::testing::AdvanceTime(300);
         t.dispatcher.StopTimer(TIMER_LOG_UPLOAD_CHECK);
         t.dispatcher.StopTimer(TIMER_UPDATE_CHECK);  // unknown: nothing happens
       },
       {{7, 0, 0}},
       {}},
      {"null receivers are refused",
       [](MessageDispatcherTest& t) {
         EXPECT_EQ(t.dispatcher.RegisterMessage(WM_LOG_ZIP_DONE, nullptr), 0);
         EXPECT_EQ(t.dispatcher.StartTimer(1, 500, nullptr), 0u);
       },
       {},
       {}},
      {"WM_TIMER registered as a message is never delivered as one",
       [](MessageDispatcherTest& t) {
         // Timer 9 is set on the window directly, not through StartTimer. Its WM_TIMER reaches no
         // receiver even though WM_TIMER itself is registered.
         EXPECT_EQ(t.dispatcher.RegisterMessage(WM_TIMER, &t.a), 1);
         SetTimer(t.dispatcher.GetHWND(), 9, 100, nullptr);
       },
       {},
       {}},
  };
  // The cases share one dispatcher window. Logs are cleared before each case, and both receivers
  // are removed and timer 9 killed afterwards so nothing carries over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a.log.clear();
    b.log.clear();
    c.act(*this);
    Probe();
    EXPECT_EQ(a.log, c.to_a);
    EXPECT_EQ(b.log, c.to_b);
    dispatcher.RemoveReceiver(&a);
    dispatcher.RemoveReceiver(&b);
    KillTimer(dispatcher.GetHWND(), 9);
  }
}

TEST_F(MessageDispatcherTest, ADeliveredMessageStillGetsTheDefaultHandling) {
  EXPECT_EQ(dispatcher.RegisterMessage(WM_CANCELMODE, &a), 1);
  EXPECT_EQ(dispatcher.RegisterMessage(WM_LOG_ZIP_DONE, &a), 1);
  // Both sends return 0 after the receiver is called. The CancelModeLog check shows WM_CANCELMODE
  // still got its default processing.
  EXPECT_EQ(SendMessageW(dispatcher.GetHWND(), WM_CANCELMODE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(dispatcher.GetHWND(), WM_LOG_ZIP_DONE, 1, 2), 0);
  EXPECT_EQ(a.log, (Deliveries{{WM_CANCELMODE, 0, 0}, {WM_LOG_ZIP_DONE, 1, 2}}));
  EXPECT_EQ(win32::testing::CancelModeLog(), std::vector<HWND>{dispatcher.GetHWND()})
      << "the menu that the window owns is ended";
}

TEST_F(MessageDispatcherTest, AReceiverMayStopItsTimerOrRemoveItselfWhileCalled) {
  // a stops its timer at the first tick, so it gets one tick instead of two. b removes itself at
  // its first tick (id 5), so its second tick and the zip post are lost.
  a.on_message = [this](UINT id) { dispatcher.StopTimer(id); };
  b.on_message = [this](UINT) { dispatcher.RemoveReceiver(&b); };
  dispatcher.StartTimer(TIMER_TRAY_FLASH, 500, &a);
  dispatcher.StartTimer(TIMER_MAIN_TICK, 500, &b);
  dispatcher.RegisterMessage(WM_LOG_ZIP_DONE, &b);
  Probe();
  EXPECT_EQ(a.log, (Deliveries{{1, 0, 0}}));
  EXPECT_EQ(b.log, (Deliveries{{5, 0, 0}}));
}

TEST_F(MessageDispatcherTest, TheWindowIsAHiddenBorderWindowThatKnowsItsDispatcher) {
  HWND hwnd = dispatcher.GetHWND();
  EXPECT_EQ(dispatcher.Create(), 1) << "exists already";
  EXPECT_EQ(dispatcher.GetHWND(), hwnd);
  wchar_t name[32];
  GetClassNameW(hwnd, name, 32);
  EXPECT_STREQ(name, L"zel_dispatcher");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), static_cast<DWORD>(WS_BORDER));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetParent(hwnd), nullptr);
  // The window's user data holds the dispatcher's address.
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&dispatcher));
}

TEST_F(MessageDispatcherTest, TwoDispatchersShareTheClass) {
  CMessageDispatcher second;
  EXPECT_EQ(second.Create(), 1);
  EXPECT_NE(second.GetHWND(), dispatcher.GetHWND());
  dispatcher.RegisterMessage(WM_HTTP_COMPLETE, &a);
  second.RegisterMessage(WM_HTTP_COMPLETE, &b);
  // Posted to the second window only, so a, registered on the first dispatcher for the same
  // number, gets nothing.
  PostMessageW(second.GetHWND(), WM_HTTP_COMPLETE, 3, 0);
  win32::testing::PumpUntilIdle();
  EXPECT_TRUE(a.log.empty());
  EXPECT_EQ(b.log, (Deliveries{{WM_HTTP_COMPLETE, 3, 0}}));
}

TEST(MessageDispatcherLifetime, WithoutAWindowNothingIsRegistered) {
  CMessageDispatcher dispatcher;
  Receiver a;
  EXPECT_EQ(dispatcher.GetHWND(), nullptr);
  // Without Create, registration and timers return 0; StopTimer and RemoveReceiver are then
  // harmless calls.
  EXPECT_EQ(dispatcher.RegisterMessage(WM_LOG_ZIP_DONE, &a), 0);
  EXPECT_EQ(dispatcher.StartTimer(TIMER_TRAY_FLASH, 500, &a), 0u);
  dispatcher.StopTimer(TIMER_TRAY_FLASH);
  dispatcher.RemoveReceiver(&a);
}

TEST(MessageDispatcherLifetime, DestructionEndsTheWindowItsTimersAndLaterPosts) {
  win32::testing::ManualClockScope clock;
  Receiver a;
  auto dispatcher = std::make_unique<CMessageDispatcher>();
  ASSERT_EQ(dispatcher->Create(), 1);
  const HWND hwnd = dispatcher->GetHWND();
  dispatcher->StartTimer(TIMER_TRAY_FLASH, 500, &a);
  dispatcher->RegisterMessage(WM_LOG_ZIP_DONE, &a);
  PostMessageW(hwnd, WM_LOG_ZIP_DONE, 1, 0);
  // Destroying the dispatcher destroys its window, so the post queued above (wParam 1) is never
  // delivered.
  dispatcher.reset();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessageW(hwnd, WM_LOG_ZIP_DONE, 2, 0)) << "a message posted afterwards is lost";
  // Moves the clock past the 500 ms period; PeekMessage then shows that no timer message appears.
  win32::clock_internal::AdvanceManual(1000);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "no queued message or timer is left";
  EXPECT_TRUE(a.log.empty());
  // This test has no fixture, so it resets the window system itself.
  win32::testing::ResetWindowing();
}

TEST_F(MessageDispatcherTest, AWorkersPostIsDeliveredOnTheUserInterfaceThread) {
  dispatcher.RegisterMessage(WM_HTTP_COMPLETE, &a);
  HWND hwnd = dispatcher.GetHWND();
  DWORD worker_id = 0;
  HANDLE worker = CreateThread(
      nullptr, 0,
      [](LPVOID param) -> DWORD {
        PostMessageW(static_cast<HWND>(param), WM_HTTP_COMPLETE, 42, 0);
        return 0;
      },
      hwnd, 0, &worker_id);
  ASSERT_NE(worker, nullptr);
  // Pumps this thread until the post arrives. The threads log then shows the delivery ran here,
  // not on the worker.
  EXPECT_TRUE(win32::testing::PumpUntil([&] { return !a.log.empty(); }));
  EXPECT_EQ(a.log, (Deliveries{{WM_HTTP_COMPLETE, 42, 0}}));
  EXPECT_EQ(a.threads, std::vector<DWORD>{GetCurrentThreadId()});
  EXPECT_NE(worker_id, GetCurrentThreadId());
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
}

}  // namespace
