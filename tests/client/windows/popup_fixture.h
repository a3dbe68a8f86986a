// The application context with its popup lists, the frame behind another
// window, and handlers that record what the popups report.
#pragma once

#include <string>
#include <vector>

#include "support/shell_fixture.h"
#include "windows/IncomingCallList.h"
#include "windows/NotificationList.h"

namespace shell_test {

// Stores every data value a click passes, in arrival order, so a test can compare what each
// notification reported. A null data value is kept as it is.
struct RecordingNotificationHandler : INotificationHandler {
  void OnNotificationClick(CefRefPtr<CefValue> data) override { clicks.push_back(data); }
  std::vector<CefRefPtr<CefValue>> clicks;
};

// Stores each action code a call popup reports, in the order the popups report them.
struct RecordingCallHandler : IIncomingCallHandler {
  void OnIncomingCallClick(int action) override { actions.push_back(action); }
  std::vector<int> actions;
};

class PopupTest : public ShellTest {
 protected:
  // Start() runs after the base SetUp, so every test in this fixture begins with a running context
  // whose popup lists exist.
  void SetUp() override {
    ShellTest::SetUp();
    context = Start();
  }

  // Gives the dispatcher window the foreground, so the frame is not the active window when a popup
  // appears.
  void PutFrameBehind() { SetForegroundWindow(DispatcherWindow()); }

  // A notification popup of the context's list, shown with the frame behind.
  CNotificationWindow* ShowNotification(INotificationHandler* handler, const CefString& content = "text",
                                        CefRefPtr<CefValue> data = nullptr) {
    PutFrameBehind();
    CNotificationList* list = context->m_pNotificationList;
    // The open count is taken before Show. If Show opens nothing, the list does not grow and the
    // helper returns null instead of an older popup.
    const size_t before = list->GetOpen().size();
    list->Show("标题", content, "", data, handler);
    return list->GetOpen().size() > before ? list->GetOpen().back() : nullptr;
  }

  CIncomingCallWindow* ShowCall(IIncomingCallHandler* handler, const CefString& text = "13800000000") {
    PutFrameBehind();
    CIncomingCallList* list = context->m_pIncomingCallList;
    const size_t before = list->GetOpen().size();
    list->Show(text, handler);
    return list->GetOpen().size() > before ? list->GetOpen().back() : nullptr;
  }

  // Wraps an integer in a new CefValue so a test can pass it as notification data.
  static CefRefPtr<CefValue> Int(int value) {
    CefRefPtr<CefValue> v = CefValue::Create();
    v->SetInt(value);
    return v;
  }

  // Returns the screen point at the centre of the named control, so tests can click it by
  // coordinates.
  static POINT Centre(HWND window, const wchar_t* name) {
    return DuiLib::testing::CentreOf(DuiLib::testing::Find(window, name));
  }

  // Null until SetUp has run.
  CMainContext* context = nullptr;
};

}  // namespace shell_test
