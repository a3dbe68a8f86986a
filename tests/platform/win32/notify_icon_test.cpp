// Notification-area icons behave as the shell's: keyed by (window, id),
// members taken only as uFlags names them, the user's clicks arriving as the
// icon's callback message.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "win32/testing/notify_icon_driver.h"
#include "window_recorder.h"

namespace win32_test {
namespace {

class NotifyIconTest : public WindowTest {
 protected:
  // Empties the notification area before the base teardown, so icons from one test are not counted
  // by the next test's NotifyIconCount.
  void TearDown() override {
    win32::testing::ResetNotifyArea();
    WindowTest::TearDown();
  }

  // Builds a zeroed structure with the full cbSize, the key (hwnd, id) and uFlags; callers fill
  // only the members their flags name, and every other member stays zero.
  static NOTIFYICONDATAW Data(HWND hwnd, UINT id, UINT flags) {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(NOTIFYICONDATAW);
    data.hWnd = hwnd;
    data.uID = id;
    data.uFlags = flags;
    return data;
  }

  // Icon handles here are plain values cast to HICON; the tests only compare them, so no real icon
  // is needed.
  static HICON Icon(uintptr_t value) { return reinterpret_cast<HICON>(value); }
};

TEST_F(NotifyIconTest, IconsAreKeyedByWindowAndId) {
  HWND first = Make();
  HWND second = Make();
  struct Case {
    const char* name;
    DWORD message;
    HWND hwnd;
    UINT id;
    BOOL result;
    size_t icons_after;
  };
  // The rows run in order and share state: each row's icons_after is the count left by all rows
  // before it. For example, the duplicate add fails and leaves 1, while id 135 on the second
  // window is a new key and makes 2.
  const Case cases[] = {
      {"add", NIM_ADD, first, 135, TRUE, 1},
      {"add the same key again", NIM_ADD, first, 135, FALSE, 1},
      {"same id on another window", NIM_ADD, second, 135, TRUE, 2},
      {"modify a missing key", NIM_MODIFY, first, 7, FALSE, 2},
      {"delete a missing key", NIM_DELETE, second, 7, FALSE, 2},
      {"modify", NIM_MODIFY, first, 135, TRUE, 2},
      {"delete", NIM_DELETE, first, 135, TRUE, 1},
      {"modify once deleted", NIM_MODIFY, first, 135, FALSE, 1},
      {"add for a window that does not exist", NIM_ADD, reinterpret_cast<HWND>(0x1234), 1, FALSE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every call carries NIF_ICON with a nonzero icon, so each row's result depends only on the
    // message and on whether the key exists.
    NOTIFYICONDATAW data = Data(c.hwnd, c.id, NIF_ICON);
    data.hIcon = Icon(0x50);
    EXPECT_EQ(Shell_NotifyIconW(c.message, &data), c.result);
    EXPECT_EQ(win32::testing::NotifyIconCount(), c.icons_after);
  }
  // The key (second, 135) still exists, so this modify fails only because cbSize is smaller than
  // the full structure.
  NOTIFYICONDATAW small = Data(second, 135, NIF_ICON);
  small.cbSize = 88;
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &small)) << "only the full-size form";
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, nullptr));
  // For (first, 135) the rows add, add again, modify, delete and modify once deleted make five
  // calls, two of them failed.
  EXPECT_EQ(win32::testing::NotifyIconCalls(first, 135).size(), 5u) << "failed calls are recorded too";
}

TEST_F(NotifyIconTest, AddAndModifyTakeOnlyTheMembersTheirFlagsName) {
  HWND hwnd = Make();
  // The add names NIF_INFO with an empty info text; the info_flags check below shows dwInfoFlags
  // is stored all the same.
  NOTIFYICONDATAW data = Data(hwnd, 1, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO);
  data.uCallbackMessage = 0xC123;
  data.hIcon = Icon(0x50);
  wcscpy(data.szTip, L"tip one");
  wcscpy(data.szInfo, L"");
  data.dwInfoFlags = NIIF_USER;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));

  // Only NIF_ICON is set, so the tip and callback message filled in below must be ignored and the
  // values from the add kept.
  NOTIFYICONDATAW change = Data(hwnd, 1, NIF_ICON);
  change.hIcon = Icon(0x60);
  wcscpy(change.szTip, L"ignored");
  change.uCallbackMessage = 0xC999;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &change));
  auto icon = win32::testing::FindNotifyIcon(hwnd, 1);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->icon, Icon(0x60));
  EXPECT_EQ(icon->tip, L"tip one");
  EXPECT_EQ(icon->callback, 0xC123u);
  EXPECT_EQ(icon->info_flags, static_cast<DWORD>(NIIF_USER));

  change.uFlags = NIF_TIP;
  std::wmemset(change.szTip, L'x', 128);  // no terminator: the field's 128 units
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &change));
  icon = win32::testing::FindNotifyIcon(hwnd, 1);
  // The tip becomes all 128 units of the field, and the icon from the earlier modify is untouched
  // because uFlags now names only NIF_TIP.
  EXPECT_EQ(icon->tip, std::wstring(128, L'x'));
  EXPECT_EQ(icon->icon, Icon(0x60));

  // Each call on the key is logged with its message, its flags and the icon's state after it; one
  // add and two modifies make three entries.
  const auto calls = win32::testing::NotifyIconCalls(hwnd, 1);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(calls[0].after.icon, Icon(0x50));
  EXPECT_EQ(calls[0].after.cbSize, static_cast<DWORD>(sizeof(NOTIFYICONDATAW)));
  EXPECT_EQ(calls[1].after.icon, Icon(0x60));
  EXPECT_EQ(calls[1].after.tip, L"tip one");
  EXPECT_EQ(calls[2].flags, static_cast<UINT>(NIF_TIP));
}

TEST_F(NotifyIconTest, TheUsersClicksArriveAsTheCallbackMessage) {
  HWND hwnd = Make();
  // Only this icon names NIF_MESSAGE, so only it has a callback message; the icon with id 2 has
  // none and cannot report clicks.
  NOTIFYICONDATAW data = Data(hwnd, 135, NIF_MESSAGE | NIF_ICON);
  data.uCallbackMessage = WM_APP + 7;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  NOTIFYICONDATAW silent = Data(hwnd, 2, NIF_ICON);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &silent));
  // Each event should reach the window as WM_APP + 7, with the icon's id in wParam and the event
  // itself in lParam.
  for (LPARAM event : {LPARAM{WM_LBUTTONDOWN}, LPARAM{WM_RBUTTONDOWN}, LPARAM{NIN_BALLOONUSERCLICK}}) {
    EXPECT_TRUE(win32::testing::ClickNotifyIcon(hwnd, 135, event));
  }
  EXPECT_FALSE(win32::testing::ClickNotifyIcon(hwnd, 2, WM_LBUTTONDOWN)) << "no callback message";
  EXPECT_FALSE(win32::testing::ClickNotifyIcon(hwnd, 3, WM_LBUTTONDOWN)) << "no such icon";
  // Pumped before the recorder is read, so callbacks still waiting in the queue are counted too.
  win32::testing::PumpUntilIdle();
  std::vector<std::pair<WPARAM, LPARAM>> seen;
  // Only WM_APP + 7 is kept, so other messages the window gets do not disturb the comparison; the
  // failed clicks on ids 2 and 3 must add nothing.
  for (const Event& e : recorder.Events()) {
    if (e.message == WM_APP + 7) seen.emplace_back(e.wParam, e.lParam);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<WPARAM, LPARAM>>{
                      {135, WM_LBUTTONDOWN}, {135, WM_RBUTTONDOWN}, {135, NIN_BALLOONUSERCLICK}}));
}

}  // namespace
}  // namespace win32_test
