// The context's popup lists: made by Init, reached by its forwards, and
// every popup gone with the context, before the message loop could run.
#include "windows/IncomingCallList.h"
#include "windows/NotificationList.h"
#include "support/shell_fixture.h"

namespace shell_test {
namespace {

class MainContextPopupsTest : public ShellTest {};

TEST_F(MainContextPopupsTest, TheForwardsReachBothLists) {
  CMainContext* context = Start();
  ASSERT_NE(context->m_pNotificationList, nullptr);
  ASSERT_NE(context->m_pIncomingCallList, nullptr);
  EXPECT_FALSE(context->m_pNotificationList->IsPending());
  SetForegroundWindow(DispatcherWindow());
  context->ShowNotification("标题", "text", "", nullptr);
  SetForegroundWindow(DispatcherWindow());
  context->ShowIncomingCall("13800000000");
  EXPECT_EQ(context->m_pNotificationList->GetOpen().size(), 1u);
  EXPECT_EQ(context->m_pIncomingCallList->GetOpen().size(), 1u);
  EXPECT_TRUE(context->m_pNotificationList->IsPending());
}

TEST_F(MainContextPopupsTest, DestroyingTheContextTakesEveryPopupAtOnce) {
  CMainContext* context = Start();
  CefRefPtr<CefValue> datum = CefValue::Create();
  datum->SetInt(5);
  for (int i = 0; i < 2; ++i) {
    SetForegroundWindow(DispatcherWindow());
    context->ShowNotification("标题", "text", "", datum);
    SetForegroundWindow(DispatcherWindow());
    context->ShowIncomingCall("13800000000");
  }
  ASSERT_EQ(CNotificationWindow::LiveCount(), 2);
  ASSERT_EQ(CIncomingCallWindow::LiveCount(), 2);
  const HWND clicked = context->m_pNotificationList->GetOpen()[0]->GetHWND();
  const HWND call = context->m_pIncomingCallList->GetOpen()[0]->GetHWND();
  context->m_pNotificationList->GetOpen()[1]->Close(1);
  ASSERT_TRUE(DuiLib::testing::PostClickAt(clicked, POINT{200, 60}));
  ASSERT_TRUE(DuiLib::testing::PostClickAt(call, POINT{110, 100}));
  CMainContext::DeleteInstance();
  EXPECT_EQ(CNotificationWindow::LiveCount(), 0);
  EXPECT_EQ(CIncomingCallWindow::LiveCount(), 0);
  EXPECT_EQ(FindWindowW(L"KSNotificationWindowClass", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(L"KSIncomingWindowClass", nullptr), nullptr);
  win32::testing::PumpUntilIdle();  // the posted close and clicks reach nothing
  win32::testing::AdvanceTime(10 * 1000);
  EXPECT_EQ(CNotificationWindow::LiveCount(), 0);
}

}  // namespace
}  // namespace shell_test
