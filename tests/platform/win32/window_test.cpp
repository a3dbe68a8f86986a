// Windows, classes and window state behave as on Windows.
#include <thread>

#include "win32/src/windowing.h"
#include "window_recorder.h"

namespace win32_test {
namespace {

using Pairs = std::vector<std::pair<HWND, UINT>>;

// Filter for Recorder::Messages, so each expectation compares only these creation and teardown
// messages and ignores any other message the window receives.
const std::vector<UINT> kCreation = {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                     WM_DESTROY,  WM_NCDESTROY};

// The expected lists are checked right after Make returns, so every message in them must have
// reached the procedure while CreateWindowExW was still running.
TEST_F(WindowTest, CreationSendsItsMessagesBeforeReturning) {
  struct Case {
    const char* name;
    DWORD style;
    bool child;
    std::vector<UINT> expected;
  };
  // WM_SHOWWINDOW is expected only for the style with WS_VISIBLE; the hidden top-level and the
  // child without WS_VISIBLE stop after WM_MOVE.
  const Case cases[] = {
      {"hidden top-level", WS_OVERLAPPEDWINDOW, false, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}},
      {"visible top-level", WS_POPUP | WS_VISIBLE, false, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}},
      {"child", WS_CHILD, true, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}},
  };
  // One hidden parent serves as the parent for the child case; its own creation messages are
  // dropped by the Clear in each iteration.
  HWND parent = Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    HWND hwnd = Make(c.style, c.child ? parent : nullptr);
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(recorder.Messages(hwnd, kCreation), c.expected);
    // Visibility follows the WS_VISIBLE bit of each case, so the child case expects FALSE.
    EXPECT_EQ(IsWindowVisible(hwnd), (c.style & WS_VISIBLE) ? TRUE : FALSE);
  }
}

TEST_F(WindowTest, CreateParamsAndUserDataReachWmCreate) {
  int param = 7;
  LONG_PTR user_data_at_create = 0;
  LPVOID param_at_create = nullptr;
  // Stores the create parameter as user data during WM_NCCREATE, so the WM_CREATE handler can show
  // that the value is already readable there.
  recorder.On(WM_NCCREATE, [](HWND hwnd, WPARAM w, LPARAM l) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    // Passing WM_NCCREATE on to DefWindowProcW is what keeps the title; the last part of
    // WindowTextGoesThroughTheWindowsMessages shows that a window that answers TRUE itself ends up
    // with an empty title.
    return DefWindowProcW(hwnd, WM_NCCREATE, w, l);
  });
  // Captures the locals by reference; that works because Make sends WM_CREATE before it returns.
  recorder.On(WM_CREATE, [&](HWND hwnd, WPARAM, LPARAM l) {
    param_at_create = reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams;
    user_data_at_create = GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    return 0;
  });
  HWND hwnd = Make(0, nullptr, L"Title", &param);
  EXPECT_EQ(param_at_create, &param);
  EXPECT_EQ(user_data_at_create, reinterpret_cast<LONG_PTR>(&param));
  wchar_t title[16];
  // "Title" has five characters, and the count returned leaves out the terminating null.
  EXPECT_EQ(GetWindowTextW(hwnd, title, 16), 5);
  EXPECT_STREQ(title, L"Title");
}

TEST_F(WindowTest, RefusedCreationsReturnNullAndDestroyWhatWasMade) {
  struct Case {
    const char* name;
    UINT refusing_message;
    LRESULT refusal;
    std::vector<UINT> expected;
  };
  // A FALSE from WM_NCCREATE skips WM_CREATE, but both refusals still end in WM_DESTROY and
  // WM_NCDESTROY for the half-made window.
  const Case cases[] = {
      {"WM_NCCREATE returns FALSE", WM_NCCREATE, FALSE, {WM_NCCREATE, WM_DESTROY, WM_NCDESTROY}},
      {"WM_CREATE returns -1", WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    // Installs the refusal for this case only; the handler reads c through a reference that is
    // valid only during this iteration.
    recorder.On(c.refusing_message, [&c](HWND, WPARAM, LPARAM) { return c.refusal; });
    EXPECT_EQ(Make(), nullptr);
    // Storing nullptr leaves an empty std::function, which Proc's test treats as no handler, so
    // later windows are answered by DefWindowProcW again.
    recorder.On(c.refusing_message, nullptr);
    const std::vector<Event> events = recorder.Events();
    ASSERT_FALSE(events.empty());
    // The first recorded event carries the handle the refused window had, and that handle must no
    // longer be valid.
    EXPECT_FALSE(IsWindow(events.front().hwnd));
    EXPECT_EQ(recorder.Messages(nullptr, kCreation), c.expected);
    // No window of the class may remain after the refusal.
    EXPECT_EQ(FindWindowW(kRecorderClass, nullptr), nullptr);
  }
}

TEST_F(WindowTest, CreationFailsWithoutItsPrerequisites) {
  // Made and destroyed at once, so that a stale handle is available as the destroyed parent.
  HWND gone = Make();
  DestroyWindow(gone);
  struct Case {
    const char* name;
    const wchar_t* cls;
    DWORD style;
    HWND parent;
    DWORD error;
  };
  const Case cases[] = {
      {"child without parent", kRecorderClass, WS_CHILD, nullptr, ERROR_TLW_WITH_WSCHILD},
      {"unknown class", L"NoSuchClass", 0, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
      {"destroyed parent", kRecorderClass, WS_CHILD, gone, ERROR_INVALID_WINDOW_HANDLE},
  };
  // Drops the messages of gone, so the check at the end sees only what the failing calls caused.
  recorder.Clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the error so that a code left over from an earlier call cannot satisfy the
    // expectation.
    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, c.cls, L"", c.style, 0, 0, 1, 1, c.parent, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Every failure is caught before any message reaches the procedure.
  EXPECT_TRUE(recorder.Events().empty());
}

TEST_F(WindowTest, ClassRegistrationFollowsWindowsRules) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Recorder::Proc;
  wc.lpszClassName = L"RECORDER";
  wc.style = CS_DBLCLKS;
  SetLastError(0);
  // SetUp already registered "Recorder", so the upper-case name collides with it.
  EXPECT_EQ(RegisterClassW(&wc), 0) << "names compare without regard to case";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  HWND hwnd = Make();
  // Unregistering fails while a window of the class exists.
  EXPECT_FALSE(UnregisterClassW(kRecorderClass, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  wchar_t name[32];
  EXPECT_EQ(GetClassNameW(hwnd, name, 32), 8);
  EXPECT_STREQ(name, L"Recorder");
  // A buffer of 4 holds "Rec" plus the null, so the name is cut to 3 characters.
  EXPECT_EQ(GetClassNameW(hwnd, name, 4), 3);
  EXPECT_STREQ(name, L"Rec");

  WNDCLASSEXW info = {};
  EXPECT_EQ(GetClassInfoExW(nullptr, L"recorder", &info), RegisterWindowMessageW(kRecorderClass))
      << "the class atom, shared with registered messages";
  EXPECT_EQ(info.lpfnWndProc, &Recorder::Proc);
  // SetUp's registration had style 0, and the CS_DBLCLKS attempt was refused, so 0 is still
  // stored.
  EXPECT_EQ(info.style, 0u) << "the first registration stays";

  DestroyWindow(hwnd);
  // Removing the class works once its last window is gone, and the name matches without regard to
  // case here too.
  EXPECT_TRUE(UnregisterClassW(L"recorder", nullptr));
  EXPECT_FALSE(GetClassInfoExW(nullptr, kRecorderClass, &info));
  EXPECT_FALSE(UnregisterClassW(kRecorderClass, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
  WNDCLASSEXW ex = {};
  ex.lpfnWndProc = Recorder::Proc;
  ex.lpszClassName = kRecorderClass;
  // A WNDCLASSEXW with cbSize left at 0 is refused.
  EXPECT_EQ(RegisterClassExW(&ex), 0) << "cbSize must be set";
  ex.cbSize = sizeof(ex);
  // With cbSize set, the same name can be registered again after the earlier unregistration.
  EXPECT_NE(RegisterClassExW(&ex), 0);
}

TEST_F(WindowTest, DestroyingAParentTearsDownItsTreeInOrder) {
  HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND first = MakeChild(top);
  HWND second = MakeChild(top);  // newest child is first in z-order
  HWND grandchild = MakeChild(first);
  // A WS_POPUP with a parent argument is owned rather than a child, and its owner is the top-level
  // window.
  HWND owned = Make(WS_POPUP, first);  // owned by the top-level ancestor
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  recorder.Clear();

  EXPECT_TRUE(DestroyWindow(top));
  // Owned windows are destroyed completely first; then WM_DESTROY goes down the tree, the parent
  // before its children in z-order (second before first), and WM_NCDESTROY comes back up with each
  // window after its own children.
  const Pairs expected = {
      {owned, WM_DESTROY}, {owned, WM_NCDESTROY},     {top, WM_DESTROY},   {second, WM_DESTROY},
      {first, WM_DESTROY}, {grandchild, WM_DESTROY},  {second, WM_NCDESTROY}, {grandchild, WM_NCDESTROY},
      {first, WM_NCDESTROY}, {top, WM_NCDESTROY},
  };
  EXPECT_EQ(recorder.Sequence({WM_DESTROY, WM_NCDESTROY}), expected);
  for (HWND hwnd : {top, first, second, grandchild, owned}) EXPECT_FALSE(IsWindow(hwnd));
  // Destroying the visible top-level window leaves no foreground window.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(WindowTest, WindowIsStillValidDuringItsDestroyMessages) {
  HWND parent = Make();
  HWND child = MakeChild(parent);
  std::vector<bool> valid;
  recorder.On(WM_DESTROY, [&](HWND hwnd, WPARAM, LPARAM) {
    // During the parent's WM_DESTROY the child has not been torn down yet; for the child's own
    // WM_DESTROY, hwnd and child are the same window.
    valid.push_back(IsWindow(hwnd) && IsWindow(child));
    return 0;
  });
  recorder.On(WM_NCDESTROY, [&](HWND hwnd, WPARAM, LPARAM) {
    valid.push_back(IsWindow(hwnd) == TRUE);
    return 0;
  });
  DestroyWindow(parent);
  // Four entries: WM_DESTROY for parent and child, then WM_NCDESTROY for child and parent, all
  // taken while the handles were still valid.
  EXPECT_EQ(valid, std::vector<bool>(4, true));
}

TEST_F(WindowTest, OnlyTheOwningThreadDestroysAWindow) {
  HWND hwnd = Make();
  BOOL result = TRUE;
  DWORD error = 0;
  // join() comes before result and error are read, so the writes made on the other thread are
  // finished when they are checked.
  std::thread([&] {
    result = DestroyWindow(hwnd);
    error = GetLastError();
  }).join();
  EXPECT_FALSE(result);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(WindowTest, DefWindowProcHandlesTheSystemsMessages) {
  std::vector<HWND> cancelled_menus;
  // The hook records every window whose menus WM_CANCELMODE cancels; of the cases below, only the
  // WM_CANCELMODE case should call it.
  win32::internal::SetCancelModeHook([&](HWND hwnd) { cancelled_menus.push_back(hwnd); });
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool destroyed;
    bool iconic;
    bool zoomed;
  };
  const Case cases[] = {
      {"WM_CLOSE", WM_CLOSE, 0, true, false, false},
      {"SC_CLOSE", WM_SYSCOMMAND, SC_CLOSE, true, false, false},
      {"SC_MINIMIZE", WM_SYSCOMMAND, SC_MINIMIZE, false, true, false},
      {"SC_MAXIMIZE", WM_SYSCOMMAND, SC_MAXIMIZE | 2, false, false, true},
      {"WM_CANCELMODE", WM_CANCELMODE, 0, false, false, false},
      {"WM_USER", WM_USER, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Each of these messages returns 0 from the default handling.
    EXPECT_EQ(SendMessageW(hwnd, c.message, c.wParam, 0), 0);
    EXPECT_EQ(IsWindow(hwnd), c.destroyed ? FALSE : TRUE);
    EXPECT_EQ(IsIconic(hwnd), c.iconic ? TRUE : FALSE);
    EXPECT_EQ(IsZoomed(hwnd), c.zoomed ? TRUE : FALSE);
    DestroyWindow(hwnd);
  }
  // A single call, made by the WM_CANCELMODE case.
  EXPECT_EQ(cancelled_menus.size(), 1u);
  EXPECT_EQ(win32::testing::CancelModeLog(), cancelled_menus);
  // Unhooks before the lambda's captured vector goes out of scope.
  win32::internal::SetCancelModeHook(nullptr);
  // With no window at all, WM_NCCREATE still returns TRUE, so creation is allowed.
  EXPECT_EQ(DefWindowProcW(nullptr, WM_NCCREATE, 0, 0), TRUE);
}

TEST_F(WindowTest, SizeChangesReachTheWindowAsWmSize) {
  struct Case {
    const char* name;
    std::function<BOOL(HWND)> change;
    std::vector<UINT> expected;
    LPARAM size;
  };
  // Windows start at 0,0 with size 100x50. Moving to 10,20 keeps the size, so only WM_MOVE is
  // sent; for 300x200 the lParam packs the width into the low word and the height into the high
  // word.
  const Case cases[] = {
      {"move only", [](HWND h) { return MoveWindow(h, 10, 20, 100, 50, TRUE); }, {WM_MOVE}, 0},
      {"resize", [](HWND h) { return MoveWindow(h, 0, 0, 300, 200, TRUE); }, {WM_SIZE}, MAKELPARAM(300, 200)},
      {"SWP_NOSIZE", [](HWND h) { return SetWindowPos(h, nullptr, 0, 0, 1, 1, SWP_NOSIZE | SWP_NOMOVE); }, {}, 0},
      {"resize through SetWindowPos",
       [](HWND h) { return SetWindowPos(h, nullptr, 5, 5, 40, 30, SWP_NOMOVE | SWP_NOZORDER); },
       {WM_SIZE},
       MAKELPARAM(40, 30)},
      {"same place and size", [](HWND h) { return MoveWindow(h, 0, 0, 100, 50, TRUE); }, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh window each case keeps the starting size at 100x50, and the Clear after Make drops
    // its creation messages.
    HWND hwnd = Make();
    recorder.Clear();
    EXPECT_TRUE(c.change(hwnd));
    EXPECT_EQ(recorder.Messages(hwnd, {WM_SIZE, WM_MOVE}), c.expected);
    for (const Event& e : recorder.Events()) {
      if (e.message == WM_SIZE) {
        EXPECT_EQ(e.lParam, c.size);
      }
    }
    DestroyWindow(hwnd);
  }
}

TEST_F(WindowTest, WmSizeComesFromDefWindowProcOfWindowPosChanged) {
  HWND hwnd = Make();
  // Answering WM_WINDOWPOSCHANGED without DefWindowProcW suppresses WM_SIZE and WM_MOVE, while the
  // new size is still applied.
  recorder.On(WM_WINDOWPOSCHANGED, [](HWND, WPARAM, LPARAM) { return 0; });
  recorder.On(WM_WINDOWPOSCHANGING, [](HWND, WPARAM, LPARAM l) {
    reinterpret_cast<WINDOWPOS*>(l)->cx = 77;  // the window may change the request
    return 0;
  });
  recorder.Clear();
  MoveWindow(hwnd, 0, 0, 300, 200, TRUE);
  EXPECT_EQ(recorder.Messages(hwnd, {WM_SIZE, WM_MOVE}), std::vector<UINT>{});
  RECT rect;
  GetClientRect(hwnd, &rect);
  // The width is the 77 set in WM_WINDOWPOSCHANGING, not the requested 300; the height of 200 is
  // unchanged.
  EXPECT_EQ(rect.right, 77);
  EXPECT_EQ(rect.bottom, 200);
}

TEST_F(WindowTest, RectanglesOfChildrenAreInScreenCoordinates) {
  HWND top = Make();
  MoveWindow(top, 100, 200, 400, 300, TRUE);
  HWND child = MakeChild(top);
  MoveWindow(child, 10, 20, 30, 40, TRUE);
  RECT rect;
  ASSERT_TRUE(GetWindowRect(child, &rect));
  // The child's 10,20 is relative to top, whose corner is at 100,200, so its 30x40 rectangle spans
  // 110,220 to 140,260 on the screen.
  EXPECT_EQ(rect.left, 110);
  EXPECT_EQ(rect.top, 220);
  EXPECT_EQ(rect.right, 140);
  EXPECT_EQ(rect.bottom, 260);
  ASSERT_TRUE(GetClientRect(child, &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.right, 30);
  EXPECT_EQ(rect.bottom, 40);
  POINT point{1, 2};
  ClientToScreen(child, &point);
  // Client point 1,2 of the child plus the child's screen corner 110,220 gives 111,222.
  EXPECT_EQ(point.x, 111);
  EXPECT_EQ(point.y, 222);
  ScreenToClient(top, &point);
  // Subtracting top's origin, 100,200, gives 11,22.
  EXPECT_EQ(point.x, 11);
  EXPECT_EQ(point.y, 22);
}

TEST_F(WindowTest, ShowWindowCommandsSetVisibilityShapeAndActivation) {
  struct Case {
    int command;
    bool visible;
    bool iconic;
    bool zoomed;
    bool foreground;
  };
  // Only the activating commands make the window foreground; SW_HIDE on a window that is already
  // hidden changes nothing.
  const Case cases[] = {
      {SW_SHOW, true, false, false, true},           {SW_SHOWNA, true, false, false, false},
      {SW_SHOWNOACTIVATE, true, false, false, false}, {SW_SHOWNORMAL, true, false, false, true},
      {SW_SHOWMINIMIZED, true, true, false, true},   {SW_MINIMIZE, true, true, false, false},
      {SW_SHOWMAXIMIZED, true, false, true, true},   {SW_HIDE, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW);
    recorder.Clear();
    // ShowWindow returns the earlier visibility, and each window starts hidden.
    EXPECT_FALSE(ShowWindow(hwnd, c.command)) << "was hidden";
    EXPECT_EQ(IsWindowVisible(hwnd), c.visible ? TRUE : FALSE);
    EXPECT_EQ(IsIconic(hwnd), c.iconic ? TRUE : FALSE);
    EXPECT_EQ(IsZoomed(hwnd), c.zoomed ? TRUE : FALSE);
    EXPECT_EQ(GetForegroundWindow() == hwnd, c.foreground);
    // WM_SHOWWINDOW is sent once when the window becomes visible and not at all when it stays
    // hidden.
    EXPECT_EQ(recorder.Messages(hwnd, {WM_SHOWWINDOW}).size(), c.visible ? 1u : 0u);
    if (c.visible) {
      EXPECT_TRUE(ShowWindow(hwnd, SW_SHOW)) << "was visible";
    }
    DestroyWindow(hwnd);
  }
}

TEST_F(WindowTest, MaximisingReportsSizeMaximized) {
  HWND hwnd = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  recorder.Clear();
  ShowWindow(hwnd, SW_MAXIMIZE);
  ShowWindow(hwnd, SW_RESTORE);
  std::vector<WPARAM> kinds;
  for (const Event& e : recorder.Events()) {
    if (e.message == WM_SIZE) kinds.push_back(e.wParam);
  }
  // Maximising reports SIZE_MAXIMIZED, and restoring afterwards reports SIZE_RESTORED.
  EXPECT_EQ(kinds, (std::vector<WPARAM>{SIZE_MAXIMIZED, SIZE_RESTORED}));
}

TEST_F(WindowTest, AChildIsVisibleOnlyWithItsParent) {
  HWND parent = Make();
  HWND child = MakeChild(parent, WS_VISIBLE);
  // The child has WS_VISIBLE but its parent is hidden, so it does not count as visible.
  EXPECT_FALSE(IsWindowVisible(child));
  ShowWindow(parent, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(child));
  // Clearing WS_VISIBLE through the style hides the child again, just as ShowWindow would.
  SetWindowLongPtrW(parent, GWL_STYLE, GetWindowLongPtrW(parent, GWL_STYLE) & ~WS_VISIBLE);
  EXPECT_FALSE(IsWindowVisible(child));
}

// 64-bit Windows has the user-data index only in its pointer form.
#ifdef GWL_USERDATA
#error "GWL_USERDATA does not exist in a 64-bit build: use GWLP_USERDATA"
#endif

TEST_F(WindowTest, WindowLongsReadAndWriteTheWindowsFields) {
  HWND hwnd = Make(WS_POPUP);
  struct Case {
    const char* name;
    int index;
    LONG_PTR value;
  };
  const Case cases[] = {
      {"user data", GWLP_USERDATA, static_cast<LONG_PTR>(0x123456789ABLL)},
      {"id", GWLP_ID, 42},
      {"instance", GWLP_HINSTANCE, 0x4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh window holds 0 in each field, and the setter returns the old value.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, c.index, c.value), 0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, c.index), c.value);
  }

  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_EXSTYLE), WS_EX_TOOLWINDOW) << "topmost changes only through SetWindowPos";
  // Setting WS_VISIBLE through the style alone is enough to make the window visible.
  SetWindowLongPtrW(hwnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), static_cast<DWORD>(WS_POPUP | WS_VISIBLE));

  SetLastError(0);
  EXPECT_EQ(GetWindowLongW(hwnd, GWLP_USERDATA), 0) << "a pointer does not fit the 32-bit form";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  SetLastError(0);
  // The class was registered with no extra window bytes, so an index past the known fields is
  // invalid.
  EXPECT_EQ(GetWindowLongPtrW(hwnd, 1234), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
}

// Kept global because SubclassProc is a plain function pointer and cannot capture the old
// procedure.
WNDPROC g_previous_proc = nullptr;

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_USER is answered here and never chained, so Recorder::Proc does not see it.
  if (message == WM_USER) return 99;
  return CallWindowProcW(g_previous_proc, hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, SubclassingReplacesTheProcedureAndChainsToTheOldOne) {
  HWND hwnd = Make();
  g_previous_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(g_previous_proc, &Recorder::Proc);
  recorder.Clear();
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 99);
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 0);
  // Only the chained message reaches the recorder.
  EXPECT_EQ(recorder.Messages(hwnd), std::vector<UINT>{WM_USER + 1});
}

TEST_F(WindowTest, WindowTextGoesThroughTheWindowsMessages) {
  HWND hwnd = Make(0, nullptr, L"start");
  EXPECT_TRUE(SetWindowTextW(hwnd, L"Hello, world"));
  // "Hello, world" is 12 characters.
  EXPECT_EQ(GetWindowTextLengthW(hwnd), 12);
  wchar_t buffer[6];
  // A buffer of 6 holds 5 characters plus the null.
  EXPECT_EQ(GetWindowTextW(hwnd, buffer, 6), 5);
  EXPECT_STREQ(buffer, L"Hello");
  // Each of the three text calls above is carried out by sending the matching message, in call
  // order.
  EXPECT_EQ(recorder.Messages(hwnd, {WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH}),
            (std::vector<UINT>{WM_SETTEXT, WM_GETTEXTLENGTH, WM_GETTEXT}));

  // A window that does not pass WM_NCCREATE on keeps no title.
  recorder.On(WM_NCCREATE, [](HWND, WPARAM, LPARAM) { return TRUE; });
  HWND untitled = Make(0, nullptr, L"lost");
  EXPECT_EQ(GetWindowTextLengthW(untitled), 0);
}

TEST_F(WindowTest, TreeAndZOrderFollowCreationAndPlacement) {
  HWND parent = Make();
  HWND first = MakeChild(parent);
  HWND second = MakeChild(parent);
  EXPECT_EQ(GetWindow(parent, GW_CHILD), second) << "a new window goes on top";
  EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), first);
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), nullptr);
  // Raising first puts it above second.
  EXPECT_TRUE(BringWindowToTop(first));
  EXPECT_EQ(GetWindow(parent, GW_CHILD), first);
  // HWND_BOTTOM moves it below second again.
  SetWindowPos(first, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindow(parent, GW_CHILD), second);
  EXPECT_EQ(GetParent(first), parent);
  EXPECT_TRUE(IsChild(parent, first));

  HWND grandchild = MakeChild(first);
  std::vector<HWND> all;
  EnumChildWindows(
      parent, [](HWND h, LPARAM l) { return reinterpret_cast<std::vector<HWND>*>(l)->push_back(h), TRUE; },
      reinterpret_cast<LPARAM>(&all));
  // The enumeration reaches every descendant, each child followed by its own children, in z-order.
  EXPECT_EQ(all, (std::vector<HWND>{second, first, grandchild}));

  HWND other = Make();
  // SetParent returns the previous parent, and grandchild moves along with first.
  EXPECT_EQ(SetParent(first, other), parent);
  EXPECT_EQ(GetParent(first), other);
  EXPECT_TRUE(IsChild(other, grandchild));
  EXPECT_FALSE(IsChild(parent, grandchild));
  // grandchild is now below other, so making it other's parent would create a loop.
  EXPECT_EQ(SetParent(other, grandchild), nullptr) << "a window cannot move below itself";
}

TEST_F(WindowTest, TopmostWindowsStayAboveTheOthers) {
  HWND a = Make();
  HWND b = Make();
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(GetWindowLongPtrW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  HWND c = Make();
  BringWindowToTop(b);
  // Even though b was raised later, the topmost a stays first, with b above the newer c below it.
  EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_FALSE(GetWindowLongPtrW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // Leaving the topmost band places a at the top of the ordinary windows.
  EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), a) << "goes to the top of the others";
}

TEST_F(WindowTest, FindWindowMatchesClassAndTitleWithoutCase) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"KSMainFrameClass";
  RegisterClassW(&wc);
  HWND older = CreateWindowExW(0, L"KSMainFrameClass", L"Main", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND newer = CreateWindowExW(0, L"KSMainFrameClass", L"Other", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND recorder_window = Make(0, nullptr, L"Main");
  HWND child = CreateWindowExW(0, L"KSMainFrameClass", L"", WS_CHILD, 0, 0, 1, 1, recorder_window, nullptr, nullptr,
                               nullptr);
  struct Case {
    const wchar_t* cls;
    const wchar_t* title;
    HWND expected;
  };
  // Class alone matches the newest window of that class. Class and title both match without case,
  // so they pick older. "main" by itself fits both older and recorder_window, and the newer
  // recorder_window is found first.
  const Case cases[] = {
      {L"KSMainFrameClass", nullptr, newer},
      {L"ksmainframeclass", L"MAIN", older},
      {nullptr, L"main", recorder_window},
      {L"KSMainFrameClass", L"missing", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(FindWindowW(c.cls, c.title), c.expected);
  // Searching after newer continues in z-order to older.
  EXPECT_EQ(FindWindowExW(nullptr, newer, L"KSMainFrameClass", nullptr), older);
  // Child windows are found only by searching below their parent.
  EXPECT_EQ(FindWindowExW(recorder_window, nullptr, L"KSMainFrameClass", nullptr), child);
}

TEST_F(WindowTest, EnumWindowsListsTopLevelWindowsUntilTheCallbackStops) {
  HWND a = Make();
  MakeChild(a);
  HWND b = Make();
  std::vector<HWND> seen;
  // Windows of other programs come after this process's own.
  auto collect = [](HWND h, LPARAM l) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == GetCurrentProcessId()) reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return TRUE;
  };
  EXPECT_TRUE(EnumWindows(collect, reinterpret_cast<LPARAM>(&seen)));
  // Newest first, and the child window of a is not listed.
  EXPECT_EQ(seen, (std::vector<HWND>{b, a}));
  seen.clear();
  auto first_only = [](HWND h, LPARAM l) { return reinterpret_cast<std::vector<HWND>*>(l)->push_back(h), FALSE; };
  // The callback returns FALSE on the first window, which stops the enumeration and makes
  // EnumWindows return FALSE.
  EXPECT_FALSE(EnumWindows(first_only, reinterpret_cast<LPARAM>(&seen)));
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(WindowTest, ActivationFocusAndEnablingAreKeptAsState) {
  HWND a = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND b = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND child = MakeChild(a);
  // The last visible window made is in front.
  EXPECT_EQ(GetForegroundWindow(), b);
  EXPECT_TRUE(SetForegroundWindow(child));
  EXPECT_EQ(GetForegroundWindow(), a) << "the top-level window comes to the front";

  // SetFocus returns the window that had focus before, which here is none.
  EXPECT_EQ(SetFocus(child), nullptr);
  EXPECT_EQ(SetFocus(b), child);
  EXPECT_EQ(GetFocus(), b);
  HWND seen_elsewhere = b;
  std::thread([&] { seen_elsewhere = GetFocus(); }).join();
  EXPECT_EQ(seen_elsewhere, nullptr) << "focus belongs to the window's thread";

  recorder.Clear();
  // EnableWindow returns whether the window was disabled before the call.
  EXPECT_FALSE(EnableWindow(a, FALSE)) << "was enabled";
  EXPECT_FALSE(IsWindowEnabled(a));
  EXPECT_TRUE(EnableWindow(a, FALSE)) << "was disabled";
  EXPECT_TRUE(EnableWindow(a, TRUE));
  EXPECT_TRUE(IsWindowEnabled(a));
  // Disabling and then re-enabling send WM_ENABLE; the second disable changes nothing and sends
  // nothing.
  EXPECT_EQ(recorder.Messages(a, {WM_ENABLE}).size(), 2u) << "only changes are reported";

  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(a, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  DestroyWindow(b);
  // Destroying the focused window clears the focus.
  EXPECT_EQ(GetFocus(), nullptr);
  // A destroyed handle gives thread 0.
  EXPECT_EQ(GetWindowThreadProcessId(b, &pid), 0u);
}

}  // namespace
}  // namespace win32_test

namespace {

// Default-only procedure for a test that runs outside the fixture and uses no recorder.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST(WindowClassInfoTest, ReportsTheIconsCursorAndBrushOfTheRegistration) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index plus one may stand in for a brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = L"ClassInfoTest";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  WNDCLASSEXW info = {};
  ASSERT_TRUE(GetClassInfoExW(nullptr, L"ClassInfoTest", &info));
  EXPECT_EQ(info.hIcon, wc.hIcon);
  EXPECT_EQ(info.hIconSm, wc.hIconSm);
  EXPECT_EQ(info.hCursor, wc.hCursor);
  EXPECT_EQ(info.hbrBackground, wc.hbrBackground);
  // Removes the class here, since no fixture TearDown runs for this test.
  EXPECT_TRUE(UnregisterClassW(L"ClassInfoTest", nullptr));
}

}  // namespace
