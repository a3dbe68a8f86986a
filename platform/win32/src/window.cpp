// Window classes, windows, their tree and state, and DefWindowProcW.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cwctype>

#include "win32/error.h"
#include "win32/hosted_process.h"
#include "win32/thread.h"
#include "window_registry.h"
#include "windowing.h"

namespace win32::internal {
namespace {

std::atomic<uint64_t> g_next_hosted{1};
thread_local uint64_t t_hosted = 0;

// Size that CW_USEDEFAULT gives a top-level window (there is no screen to fit).
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// Returns the z-order list that holds the window: the parent's children, or the shared top_level
// list when there is no parent. Index 0 is the top, which GW_HWNDFIRST returns. The caller must
// hold the state lock.
std::vector<HWND>& SiblingsLocked(Window& window) {
  return window.parent ? LookupLocked(window.parent)->children : State().top_level;
}

// An unknown handle counts as not topmost. The caller holds the lock.
bool IsTopmost(HWND hwnd) {
  Window* window = LookupLocked(hwnd);
  return window && (window->ex_style & WS_EX_TOPMOST);
}

// Places the window in its siblings' z-order as SetWindowPos's insert-after
// value says; top-level topmost windows stay above the others.
void PlaceLocked(Window& window, HWND after) {
  // Taking the window out first turns placement into a single insert. A new window that is not in
  // the list yet goes through the same path.
  std::vector<HWND>& siblings = SiblingsLocked(window);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), window.hwnd), siblings.end());
  if (after == HWND_TOPMOST) {
    window.ex_style |= WS_EX_TOPMOST;
  } else if (after == HWND_NOTOPMOST || after == HWND_BOTTOM) {
    window.ex_style &= ~WS_EX_TOPMOST;
  }
  // Topmost windows are kept at the front, so band is the first non-topmost sibling. Example: in
  // [T1, T2, A, B] with T1 and T2 topmost, band is A. A plain window sent to HWND_TOP goes in
  // before A, and a topmost one goes in before T1.
  auto band = std::find_if(siblings.begin(), siblings.end(), [](HWND h) { return !IsTopmost(h); });
  auto position = (window.ex_style & WS_EX_TOPMOST) ? siblings.begin() : band;
  if (after == HWND_BOTTOM) {
    position = siblings.end();
  } else if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    // A named insert-after handle puts the window right below it. A handle that is not among the
    // siblings keeps the default position chosen above.
    auto it = std::find(siblings.begin(), siblings.end(), after);
    if (it != siblings.end()) position = it + 1;
  }
  siblings.insert(position, window.hwnd);
}

// Follows parent links up to the root. The caller holds the lock and every parent in the chain
// must exist.
Window& TopLevelLocked(Window& window) {
  Window* top = &window;
  while (top->parent) top = LookupLocked(top->parent);
  return *top;
}

// Each rect is relative to its parent, so adding the left/top of every ancestor gives screen
// coordinates. Example: a child at (10,5) in a top-level window at (100,50) has origin (110,55).
POINT OriginLocked(const Window& window) {
  POINT origin{window.rect.left, window.rect.top};
  for (Window* p = LookupLocked(window.parent); p; p = LookupLocked(p->parent)) {
    origin.x += p->rect.left;
    origin.y += p->rect.top;
  }
  return origin;
}

// Matches without regard to case by upper-casing both sides with FoldCase; FindWindowExW uses it
// for class names and window text.
bool SameName(const std::wstring& name, const wchar_t* wanted) { return FoldCase(name.c_str()) == FoldCase(wanted); }

// Copies at most size-1 characters and always writes the terminator. It returns the count without
// the terminator: "Hello" with size 4 gives "Hel" and returns 3. A null buffer or a size of 0 or
// less writes nothing and returns 0.
int CopyOut(const std::wstring& text, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const int n = std::min<int>(static_cast<int>(text.size()), size - 1);
  std::copy(text.begin(), text.begin() + n, buffer);
  buffer[n] = L'\0';
  return n;
}

// Classes are keyed by the upper-cased name, so "Edit" and "EDIT" collide. The name as the caller
// spelled it is kept for GetClassNameW. The caller holds the lock.
ATOM RegisterClassLocked(const WNDCLASSEXW& wc) {
  if (!wc.lpszClassName || !*wc.lpszClassName || !wc.lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring key = FoldCase(wc.lpszClassName);
  if (State().classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // A zero atom stops here, before the class is stored, so every stored class has an atom.
  const ATOM atom = AddUserAtomLocked(wc.lpszClassName);
  if (!atom) return 0;
  State().classes[key] = std::make_unique<WindowClass>(
      WindowClass{wc.lpszClassName, atom, wc.style, wc.lpfnWndProc, wc.hInstance, 0, wc.hIcon, wc.hCursor,
                  wc.hbrBackground, wc.hIconSm});
  return atom;
}

// Copies the child list under the lock so that messages can be sent after it is released. An
// unknown handle gives an empty list.
std::vector<HWND> ChildrenOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(StateMutex());
  Window* window = LookupLocked(hwnd);
  return window ? window->children : std::vector<HWND>{};
}

// WM_DESTROY goes to a window before its children.
void SendDestroy(HWND hwnd) {
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  // The children are read only after the parent's WM_DESTROY returns, so children its handler
  // created or freed are taken into account.
  for (HWND child : ChildrenOf(hwnd)) SendDestroy(child);
}

// WM_NCDESTROY goes to the children first; a window is gone right after it.
void SendNcDestroyAndFree(HWND hwnd) {
  for (HWND child : ChildrenOf(hwnd)) SendNcDestroyAndFree(child);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  // The lock is taken only after WM_NCDESTROY returns. The window is looked up again because the
  // handler ran unlocked.
  std::lock_guard<std::mutex> lock(StateMutex());
  if (Window* window = LookupLocked(hwnd)) FreeWindowLocked(*window);
}

// Marks the whole subtree, so a nested DestroyWindow on any of these windows, for example from a
// WM_DESTROY handler, returns TRUE at once instead of starting a second teardown.
void MarkDestroyingLocked(Window& window) {
  window.destroying = true;
  for (HWND child : window.children) MarkDestroyingLocked(*LookupLocked(child));
}

// Tells the window its position, size or minimised/maximised state changed;
// DefWindowProcW turns this into WM_MOVE and WM_SIZE.
void SendPosChanged(HWND hwnd, UINT flags) {
  // The WINDOWPOS is filled under the lock, and the message is sent after the lock is released.
  // StateMutex is a plain std::mutex and cannot be re-locked, so a window procedure that calls
  // back into these functions would otherwise deadlock.
  WINDOWPOS pos{hwnd, nullptr, 0, 0, 0, 0, flags};
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    Window* window = LookupLocked(hwnd);
    if (!window) return;
    pos.x = window->rect.left;
    pos.y = window->rect.top;
    pos.cx = Width(window->rect);
    pos.cy = Height(window->rect);
  }
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

void SendSizeAndMove(HWND hwnd, const WINDOWPOS& pos) {
  // MAKELPARAM packs x into the low 16 bits and y into the high 16 bits.
  if (!(pos.flags & SWP_NOMOVE)) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(pos.x, pos.y));
  if (pos.flags & SWP_NOSIZE) return;
  // The size kind is read from the current style. Because ShowWindow updates
  // WS_MINIMIZE/WS_MAXIMIZE before calling SendPosChanged, the message carries SIZE_MINIMIZED or
  // SIZE_MAXIMIZED as needed.
  WPARAM kind = SIZE_RESTORED;
  if (IsIconic(hwnd)) {
    kind = SIZE_MINIMIZED;
  } else if (IsZoomed(hwnd)) {
    kind = SIZE_MAXIMIZED;
  }
  SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(pos.cx, pos.cy));
}

// Logs each WM_CANCELMODE target in cancel_mode_log. The hook is copied under the lock and called
// after the lock is released, so the hook may use these functions.
void CancelMode(HWND hwnd) {
  std::function<void(HWND)> hook;
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    State().cancel_mode_log.push_back(hwnd);
    hook = State().cancel_mode_hook;
  }
  if (hook) hook(hwnd);
}

// Null text is stored as an empty string. An unknown handle is ignored.
void SetText(HWND hwnd, LPCWSTR text) {
  std::lock_guard<std::mutex> lock(StateMutex());
  if (Window* window = LookupLocked(hwnd)) window->text = text ? text : L"";
}

std::wstring TextOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(StateMutex());
  Window* window = LookupLocked(hwnd);
  return window ? window->text : std::wstring();
}

// Calls fn(window) under the lock for a valid window; `fail` otherwise.
template <typename Result, typename Fn>
Result WithWindow(HWND hwnd, Result fail, Fn fn) {
  // FindWindowLocked sets ERROR_INVALID_WINDOW_HANDLE on a miss. fn runs with the lock held, so it
  // must not send messages or call anything that takes StateMutex.
  std::lock_guard<std::mutex> lock(StateMutex());
  Window* window = FindWindowLocked(hwnd);
  return window ? fn(*window) : fail;
}

// False (and ERROR_INVALID_INDEX) for an index that is not kept.
bool ReadLong(const Window& w, int index, LONG_PTR* value) {
  switch (index) {
    case GWLP_WNDPROC:
      *value = reinterpret_cast<LONG_PTR>(w.proc);
      return true;
    case GWLP_HINSTANCE:
      *value = reinterpret_cast<LONG_PTR>(w.instance);
      return true;
    case GWLP_ID:
      *value = w.id;
      return true;
    case GWL_STYLE:
      *value = static_cast<LONG>(w.style);
      return true;
    case GWL_EXSTYLE:
      *value = static_cast<LONG>(w.ex_style);
      return true;
    case GWLP_USERDATA:
      *value = w.user_data;
      return true;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return false;
}

// An index that is not kept is ignored. SetWindowLongPtrW calls this only after ReadLong has
// accepted the index.
void WriteLong(Window& w, int index, LONG_PTR value) {
  switch (index) {
    case GWLP_WNDPROC:
      w.proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_HINSTANCE:
      w.instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWLP_ID:
      w.id = value;
      break;
    case GWL_STYLE:
      w.style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      // The topmost state changes only through SetWindowPos.
      w.ex_style = (static_cast<DWORD>(value) & ~WS_EX_TOPMOST) | (w.ex_style & WS_EX_TOPMOST);
      break;
    case GWLP_USERDATA:
      w.user_data = value;
      break;
  }
}

// The 32-bit window longs serve the 32-bit values only; a pointer would not fit.
bool Fits32Bits(int index) {
  // Only these three indices pass. The 32-bit wrappers return 0 with ERROR_INVALID_INDEX for
  // GWLP_USERDATA, GWLP_WNDPROC and GWLP_HINSTANCE.
  if (index == GWL_STYLE || index == GWL_EXSTYLE || index == GWLP_ID) return true;
  SetLastError(ERROR_INVALID_INDEX);
  return false;
}

}  // namespace

Windowing& State() {
  static Windowing* state = new Windowing;  // never destroyed: detached threads may outlive main
  return *state;
}

// Upper-cases one character at a time with towupper; a null pointer folds to an empty string. The
// result is the key for class lookups.
std::wstring FoldCase(const wchar_t* text) {
  std::wstring folded(text ? text : L"");
  for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towupper(c));
  return folded;
}

// Does not touch the last error on a miss; FindWindowLocked is the variant that sets it.
Window* LookupLocked(HWND hwnd) {
  auto it = State().windows.find(hwnd);
  return it == State().windows.end() ? nullptr : it->second.get();
}

Window* FindWindowLocked(HWND hwnd) {
  Window* window = LookupLocked(hwnd);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

void FreeWindowLocked(Window& window) {
  // Copied because the final erase destroys window, and the key handed to erase must not live
  // inside the node being removed.
  const HWND hwnd = window.hwnd;
  while (!window.children.empty()) FreeWindowLocked(*LookupLocked(window.children.front()));
  std::vector<HWND>& siblings = SiblingsLocked(window);
  // Searched from the bottom, where windows that go together are freed from.
  auto place = std::find(siblings.rbegin(), siblings.rend(), hwnd);
  // std::next(place).base() turns the reverse iterator into a forward iterator at the same
  // element.
  if (place != siblings.rend()) siblings.erase(std::next(place).base());
  Windowing& state = State();
  // owned counts the windows that name this one as owner. When it is zero, the scan over every
  // window is skipped. Owned windows are left without an owner, not freed.
  if (window.owned > 0) {
    for (auto& [other, w] : state.windows) {
      if (w->owner == hwnd) w->owner = nullptr;
    }
  }
  if (Window* owner = LookupLocked(window.owner)) --owner->owned;
  // Queued messages for this handle are dropped along with it.
  DropWindowMessagesLocked(*window.queue, hwnd);
  if (!window.parent) MarkTopLevelChangedLocked(hwnd);
  if (state.foreground == hwnd) state.foreground = nullptr;
  if (state.focus == hwnd) state.focus = nullptr;
  // The class count is what lets UnregisterClassW refuse while windows remain. The map entry is
  // erased last because window lives in it.
  --window.cls->windows;
  state.windows.erase(hwnd);
}

void FreeWindowsLocked(const std::function<bool(const Window&)>& which) {
  Windowing& state = State();
  std::vector<HWND> gone;
  for (auto it = state.top_level.rbegin(); it != state.top_level.rend(); ++it) {
    // Collects top-level matches from the bottom of the z-order first, then every match in map
    // order. A top-level window can therefore appear twice, and a child may appear after its
    // parent.
    if (which(*LookupLocked(*it))) gone.push_back(*it);
  }
  for (const auto& [hwnd, w] : state.windows) {
    if (which(*w)) gone.push_back(hwnd);
  }
  // A window freed before (with its parent, or above) is not freed twice.
  for (HWND hwnd : gone) {
    // Looked up again because an earlier free may already have removed this window together with
    // its parent.
    if (Window* w = LookupLocked(hwnd)) FreeWindowLocked(*w);
  }
}

void SetCancelModeHook(std::function<void(HWND)> hook) {
  std::lock_guard<std::mutex> lock(StateMutex());
  State().cancel_mode_hook = std::move(hook);
}

}  // namespace win32::internal

using namespace win32::internal;

// Widens the struct into a WNDCLASSEXW with no small icon, so both entry points share the same
// checks. The lock is taken here because RegisterClassLocked needs it held.
ATOM RegisterClassW(const WNDCLASSW* lpWndClass) {
  if (!lpWndClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const WNDCLASSW& c = *lpWndClass;
  const WNDCLASSEXW ex{sizeof(WNDCLASSEXW), c.style,         c.lpfnWndProc,  c.cbClsExtra,
                       c.cbWndExtra,        c.hInstance,     c.hIcon,        c.hCursor,
                       c.hbrBackground,     c.lpszMenuName,  c.lpszClassName, nullptr};
  std::lock_guard<std::mutex> lock(StateMutex());
  return RegisterClassLocked(ex);
}

ATOM RegisterClassExW(const WNDCLASSEXW* lpWndClass) {
  // cbSize must equal this build's WNDCLASSEXW size exactly.
  if (!lpWndClass || lpWndClass->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(StateMutex());
  return RegisterClassLocked(*lpWndClass);
}

// The HINSTANCE is not used: classes are found by folded name alone. Unregistering fails while any
// window of the class exists.
BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
  std::lock_guard<std::mutex> lock(StateMutex());
  auto it = State().classes.find(FoldCase(lpClassName));
  if (it == State().classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (it->second->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  State().classes.erase(it);
  return TRUE;
}

// Returns the atom, which is nonzero, as the success value. Extra-byte counts come back as 0 and
// the menu name as null. lpszClassName points at the caller's string, and lpwcx must be valid.
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
  std::lock_guard<std::mutex> lock(StateMutex());
  auto it = State().classes.find(FoldCase(lpszClass));
  if (it == State().classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  const WindowClass& cls = *it->second;
  *lpwcx = WNDCLASSEXW{sizeof(WNDCLASSEXW), cls.style, cls.proc, 0,        0,         cls.instance,
                       cls.icon,           cls.cursor, cls.background, nullptr, lpszClass, cls.small_icon};
  return cls.atom;
}

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  const bool child = (dwStyle & WS_CHILD) != 0;
  // When X is CW_USEDEFAULT the window goes to (0,0) and Y is ignored. When the width is
  // CW_USEDEFAULT, nHeight is ignored: a top-level window gets 800x600 and a child gets 0x0. A
  // negative size is then clamped: a width of -5 becomes 0.
  if (X == CW_USEDEFAULT) X = Y = 0;
  if (nWidth == CW_USEDEFAULT) {
    nWidth = child ? 0 : kDefaultWidth;
    nHeight = child ? 0 : kDefaultHeight;
  }
  nWidth = std::max(nWidth, 0);
  nHeight = std::max(nHeight, 0);
  HWND hwnd;
  {
    // The lock covers only building and linking the Window. The creation messages are sent after
    // it is released.
    std::lock_guard<std::mutex> lock(StateMutex());
    Windowing& state = State();
    auto cls = state.classes.find(FoldCase(lpClassName));
    if (cls == state.classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* parent = nullptr;
    // A parent handle given without WS_CHILD does not become a parent. Its top-level ancestor
    // becomes the owner instead.
    if (hWndParent) {
      parent = FindWindowLocked(hWndParent);
      if (!parent) return nullptr;
    } else if (child) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    // Each new handle comes from next_hwnd, which then steps by 4.
    hwnd = NewWindowHandle(state.next_hwnd);
    state.next_hwnd += 4;
    if (!child) MarkTopLevelChangedLocked(hwnd);
    auto window = std::make_unique<Window>();
    window->hwnd = hwnd;
    window->cls = cls->second.get();
    window->proc = cls->second->proc;
    // The window is bound to the creating thread's queue. DestroyWindow accepts it only from that
    // thread, and GetFocus reports focus only to it.
    window->queue = &CurrentQueueLocked();
    if (child) {
      window->parent = hWndParent;
      // For a child, hMenu carries the control id, which GWLP_ID reads.
      window->id = reinterpret_cast<LONG_PTR>(hMenu);
    } else if (parent) {
      Window& owner = TopLevelLocked(*parent);
      window->owner = owner.hwnd;
      ++owner.owned;
    }
    // WS_VISIBLE is held back during creation. The ShowWindow call at the end sets it and sends
    // WM_SHOWWINDOW.
    window->style = dwStyle & ~WS_VISIBLE;
    window->ex_style = dwExStyle;
    window->rect = RECT{X, Y, X + nWidth, Y + nHeight};
    window->instance = hInstance;
    window->hosted = t_hosted;
    // The reference is taken before the move, which leaves the unique_ptr empty.
    Window& w = *window;
    state.windows.emplace(hwnd, std::move(window));
    ++w.cls->windows;
    // A new window goes to the top of its siblings, below any topmost ones unless it is topmost
    // itself.
    PlaceLocked(w, HWND_TOP);
  }
  // The creation struct carries the adjusted position and size but the style as the caller passed
  // it, WS_VISIBLE included.
  CREATESTRUCTW cs{lpParam, hInstance,           hMenu,        hWndParent, nHeight, nWidth,
                   Y,       X,                   static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
  // If WM_NCCREATE returns 0, WM_CREATE is not sent. Either that or WM_CREATE returning -1
  // destroys the window through the normal WM_DESTROY/WM_NCDESTROY path and yields null.
  if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(nWidth, nHeight));
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(X, Y));
  if (dwStyle & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  PublishTopLevelWindows();
  // A handler may have destroyed the window during the messages above, so the handle is checked
  // again before it is returned.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hWnd) {
  std::vector<HWND> owned;
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    Window* window = FindWindowLocked(hWnd);
    if (!window) return FALSE;
    // Only the creating thread may destroy the window; any other thread gets ERROR_ACCESS_DENIED.
    if (window->queue != CurrentQueueIfAnyLocked()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A window already being torn down reports success without doing anything again.
    if (window->destroying) return TRUE;
    MarkDestroyingLocked(*window);
    window->style &= ~WS_VISIBLE;
    // Owned windows are collected under the lock and destroyed after the lock is released, before
    // the owner's own WM_DESTROY, because each destruction sends messages.
    if (window->owned > 0) {
      for (auto& [hwnd, w] : State().windows) {
        if (w->owner == hWnd) owned.push_back(hwnd);
      }
    }
  }
  for (HWND hwnd : owned) DestroyWindow(hwnd);
  SendDestroy(hWnd);
  SendNcDestroyAndFree(hWnd);
  PublishTopLevelWindows();
  return TRUE;
}

// Falls back to the windows published by other processes.
BOOL IsWindow(HWND hWnd) {
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    if (LookupLocked(hWnd)) return TRUE;
  }
  return FindForeignWindow(hWnd, nullptr);
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The initial text is stored here, so a procedure that does not pass WM_NCCREATE on keeps
      // empty text. Returning TRUE lets creation continue.
      SetText(hWnd, cs ? cs->lpszName : nullptr);
      return TRUE;
    }
    case WM_CLOSE:
      // Fails quietly when called from a thread other than the creator.
      DestroyWindow(hWnd);
      return 0;
    case WM_SETTEXT:
      SetText(hWnd, reinterpret_cast<LPCWSTR>(lParam));
      return TRUE;
    case WM_GETTEXT:
      // wParam is the buffer size in characters, terminator included. The result is the number of
      // characters copied.
      return CopyOut(TextOf(hWnd), reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(TextOf(hWnd).size());
    case WM_CANCELMODE:
      CancelMode(hWnd);
      return 0;
    case WM_WINDOWPOSCHANGED:
      // lParam must point at a WINDOWPOS. Its flags decide which of WM_MOVE and WM_SIZE follow.
      SendSizeAndMove(hWnd, *reinterpret_cast<const WINDOWPOS*>(lParam));
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a WM_SYSCOMMAND value are masked off before comparing, as Win32
      // specifies.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessageW(hWnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hWnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hWnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hWnd, SW_RESTORE);
          break;
      }
      return 0;
    default:
      return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // A null previous procedure returns 0 without calling anything.
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
  // Both an unknown window and an unknown index return 0, with ERROR_INVALID_WINDOW_HANDLE or
  // ERROR_INVALID_INDEX as the last error.
  return WithWindow(hWnd, LONG_PTR{0}, [nIndex](Window& w) {
    LONG_PTR value = 0;
    ReadLong(w, nIndex, &value);
    return value;
  });
}

// Success leaves the last error as it was, so that a previous value of 0 can
// be told from a failure by clearing it first, as on Windows.
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  return WithWindow(hWnd, LONG_PTR{0}, [nIndex, dwNewLong](Window& w) {
    LONG_PTR old = 0;
    // The write happens only if the read accepted the index, and the old value is returned.
    if (ReadLong(w, nIndex, &old)) WriteLong(w, nIndex, dwNewLong);
    return old;
  });
}

LONG GetWindowLongW(HWND hWnd, int nIndex) {
  // The value is truncated to LONG; Fits32Bits limits this to the indices whose values fit.
  return Fits32Bits(nIndex) ? static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex)) : 0;
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
  return Fits32Bits(nIndex) ? static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong)) : 0;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  enum class Shape { kKeep, kRestore, kMinimize, kMaximize };
  bool show = true;
  bool activate = true;
  Shape shape = Shape::kKeep;
  // Maps each command onto visibility, activation and a min/max shape. Example: SW_SHOWMINNOACTIVE
  // shows the window minimized without making it foreground, and an unknown command fails with
  // ERROR_INVALID_PARAMETER.
  switch (nCmdShow) {
    case SW_HIDE:
      show = activate = false;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      shape = Shape::kRestore;
      break;
    case SW_SHOWMINIMIZED:
      shape = Shape::kMinimize;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      shape = Shape::kMinimize;
      activate = false;
      break;
    case SW_SHOWMAXIMIZED:
      shape = Shape::kMaximize;
      break;
    case SW_SHOWNOACTIVATE:
      shape = Shape::kRestore;
      activate = false;
      break;
    case SW_SHOW:
      break;
    case SW_SHOWNA:
      activate = false;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  // -1 marks an unknown window, kept apart from 0, which means hidden. The result returned is the
  // earlier visibility.
  const BOOL was_visible = WithWindow(hWnd, -1, [](Window& w) { return (w.style & WS_VISIBLE) ? 1 : 0; });
  if (was_visible < 0) return FALSE;
  // WM_SHOWWINDOW is sent only when visibility actually changes. It goes out between the two
  // locked steps, before the style is updated.
  if (was_visible != (show ? 1 : 0)) SendMessageW(hWnd, WM_SHOWWINDOW, show, 0);
  // The window is looked up again because the WM_SHOWWINDOW handler may have destroyed it. In that
  // case reshaped is false and nothing more is sent.
  const bool reshaped = WithWindow(hWnd, false, [&](Window& w) {
    const DWORD before = w.style;
    w.style = show ? (w.style | WS_VISIBLE) : (w.style & ~WS_VISIBLE);
    // Any shape other than kKeep clears both bits first, so a restore ends with neither bit set.
    if (shape != Shape::kKeep) w.style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    if (shape == Shape::kMinimize) w.style |= WS_MINIMIZE;
    if (shape == Shape::kMaximize) w.style |= WS_MAXIMIZE;
    Windowing& state = State();
    const bool top_level = !w.parent;
    // Activating a top-level window makes it foreground. Hiding or minimizing the foreground
    // window leaves no foreground window. Children never become foreground here.
    if (top_level && activate) {
      state.foreground = hWnd;
    } else if (state.foreground == hWnd && (!show || shape == Shape::kMinimize)) {
      state.foreground = nullptr;
    }
    // The XOR keeps only the min/max bits that changed. Example: WS_MINIMIZE before and nothing
    // after a restore gives a nonzero result.
    return ((before ^ w.style) & (WS_MINIMIZE | WS_MAXIMIZE)) != 0;
  });
  // Only a shape change sends WM_WINDOWPOSCHANGED. Its SWP_NOMOVE flag means DefWindowProcW
  // follows with WM_SIZE alone.
  if (reshaped) SendPosChanged(hWnd, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return was_visible;
}

BOOL IsWindowVisible(HWND hWnd) {
  std::lock_guard<std::mutex> lock(StateMutex());
  Window* window = LookupLocked(hWnd);
  if (!window) return FALSE;
  // A window counts as visible only if it and every ancestor have WS_VISIBLE.
  for (; window; window = LookupLocked(window->parent)) {
    if (!(window->style & WS_VISIBLE)) return FALSE;
  }
  return TRUE;
}

BOOL IsIconic(HWND hWnd) {
  return WithWindow(hWnd, FALSE, [](Window& w) { return (w.style & WS_MINIMIZE) ? TRUE : FALSE; });
}

BOOL IsZoomed(HWND hWnd) {
  return WithWindow(hWnd, FALSE, [](Window& w) { return (w.style & WS_MAXIMIZE) ? TRUE : FALSE; });
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  // There is no non-client area, so the client rect is the window's size at (0,0).
  return WithWindow(hWnd, FALSE, [lpRect](Window& w) {
    *lpRect = RECT{0, 0, Width(w.rect), Height(w.rect)};
    return TRUE;
  });
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
  return WithWindow(hWnd, FALSE, [lpRect](Window& w) {
    const POINT origin = OriginLocked(w);
    *lpRect = RECT{origin.x, origin.y, origin.x + Width(w.rect), origin.y + Height(w.rect)};
    return TRUE;
  });
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  return WithWindow(hWnd, FALSE, [lpPoint](Window& w) {
    // Example: a child whose origin is (110,55) maps the client point (1,2) to (111,57);
    // ScreenToClient below undoes this.
    const POINT origin = OriginLocked(w);
    lpPoint->x += origin.x;
    lpPoint->y += origin.y;
    return TRUE;
  });
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  return WithWindow(hWnd, FALSE, [lpPoint](Window& w) {
    const POINT origin = OriginLocked(w);
    lpPoint->x -= origin.x;
    lpPoint->y -= origin.y;
    return TRUE;
  });
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  WINDOWPOS pos{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
  // First, under the lock, NOMOVE/NOSIZE are filled with the current values. WM_WINDOWPOSCHANGING
  // is then sent unlocked, and the request is applied under the lock afterwards.
  const bool known = WithWindow(hWnd, false, [&pos](Window& w) {
    if (pos.flags & SWP_NOMOVE) {
      pos.x = w.rect.left;
      pos.y = w.rect.top;
    }
    if (pos.flags & SWP_NOSIZE) {
      pos.cx = Width(w.rect);
      pos.cy = Height(w.rect);
    }
    return true;
  });
  if (!known) return FALSE;
  // The window may still change the request.
  if (!(pos.flags & SWP_NOSENDCHANGING)) SendMessageW(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  const bool applied = WithWindow(hWnd, false, [&pos](Window& w) {
    // A negative size is clamped to 0.
    const RECT rect{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
    // The flags are recomputed against the stored rect. Moving to the same place adds SWP_NOMOVE,
    // so DefWindowProcW sends no WM_MOVE for it.
    if (rect.left == w.rect.left && rect.top == w.rect.top) pos.flags |= SWP_NOMOVE;
    if (Width(rect) == Width(w.rect) && Height(rect) == Height(w.rect)) pos.flags |= SWP_NOSIZE;
    w.rect = rect;
    // hwndInsertAfter is read after WM_WINDOWPOSCHANGING, so a handler's change to it takes
    // effect.
    if (!(pos.flags & SWP_NOZORDER)) PlaceLocked(w, pos.hwndInsertAfter);
    if (pos.flags & SWP_SHOWWINDOW) w.style |= WS_VISIBLE;
    if (pos.flags & SWP_HIDEWINDOW) w.style &= ~WS_VISIBLE;
    Windowing& state = State();
    // Hiding drops foreground. Activation reaches only visible top-level windows.
    if (!(w.style & WS_VISIBLE) && state.foreground == w.hwnd) state.foreground = nullptr;
    if (!(pos.flags & SWP_NOACTIVATE) && !w.parent && (w.style & WS_VISIBLE)) state.foreground = w.hwnd;
    return true;
  });
  if (!applied) return FALSE;
  SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  // MoveWindow never changes z-order or activation.
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hWnd) {
  return WithWindow(hWnd, FALSE, [](Window& w) {
    // HWND_TOP leaves WS_EX_TOPMOST as it is, so a plain window stays below the topmost band.
    PlaceLocked(w, HWND_TOP);
    if (!w.parent) State().foreground = w.hwnd;
    return TRUE;
  });
}

HWND SetParent(HWND hWndChild, HWND hWndNewParent) {
  // The whole change happens under the lock and sends no messages.
  std::lock_guard<std::mutex> lock(StateMutex());
  Window* child = FindWindowLocked(hWndChild);
  Window* parent = hWndNewParent ? FindWindowLocked(hWndNewParent) : nullptr;
  if (!child || (hWndNewParent && !parent)) return nullptr;
  // The new parent and its ancestors are walked; finding the child among them would make a cycle.
  // Example: making A's grandchild A's parent fails.
  for (Window* p = parent; p; p = LookupLocked(p->parent)) {
    if (p == child) {  // a window cannot move below itself
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  const HWND old = child->parent;
  // The window is removed from its old sibling list before parent changes, because SiblingsLocked
  // reads child->parent.
  std::vector<HWND>& siblings = SiblingsLocked(*child);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), hWndChild), siblings.end());
  child->parent = hWndNewParent;
  // Gaining a parent drops the owner link. Moving to top level with a null parent keeps the owner.
  // The style, WS_CHILD included, is not changed.
  if (parent) {
    if (Window* owner = LookupLocked(child->owner)) --owner->owned;
    child->owner = nullptr;
  }
  PlaceLocked(*child, HWND_TOP);
  return old;
}

HWND GetParent(HWND hWnd) {
  return WithWindow(hWnd, HWND{nullptr}, [](Window& w) -> HWND {
    // The answer depends on the style, not on the links alone: WS_CHILD gives the parent, WS_POPUP
    // gives the owner, and otherwise the result is null.
    if (w.style & WS_CHILD) return w.parent;
    return (w.style & WS_POPUP) ? w.owner : nullptr;
  });
}

BOOL IsChild(HWND hWndParent, HWND hWnd) {
  std::lock_guard<std::mutex> lock(StateMutex());
  Window* window = LookupLocked(hWnd);
  // The walk starts at the parent, so a window is never its own child. Unknown handles give FALSE
  // without setting an error.
  for (Window* p = window ? LookupLocked(window->parent) : nullptr; p; p = LookupLocked(p->parent)) {
    if (p->hwnd == hWndParent) return TRUE;
  }
  return FALSE;
}

HWND GetWindow(HWND hWnd, UINT uCmd) {
  return WithWindow(hWnd, HWND{nullptr}, [uCmd](Window& w) -> HWND {
    // GW_CHILD gives the topmost child. The sibling cases walk the z-order list, whose front is
    // the top.
    if (uCmd == GW_CHILD) return w.children.empty() ? nullptr : w.children.front();
    if (uCmd == GW_OWNER) return w.owner;
    const std::vector<HWND>& siblings = SiblingsLocked(w);
    const auto it = std::find(siblings.begin(), siblings.end(), w.hwnd);
    switch (uCmd) {
      case GW_HWNDFIRST:
        return siblings.front();
      case GW_HWNDLAST:
        return siblings.back();
      case GW_HWNDNEXT:
        return it + 1 == siblings.end() ? nullptr : *(it + 1);
      case GW_HWNDPREV:
        return it == siblings.begin() ? nullptr : *(it - 1);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  });
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    // The list is snapshot under the lock and the callback runs unlocked. Windows destroyed during
    // the walk are skipped by IsWindow. The result is FALSE when the callback stops the walk.
    windows = State().top_level;
  }
  for (HWND hwnd : windows) {
    if (IsWindow(hwnd) && !lpEnumFunc(hwnd, lParam)) return FALSE;
  }
  // Then the windows of other processes, as they published them.
  for (const ForeignWindow& w : ForeignTopLevelWindows()) {
    if (!lpEnumFunc(w.hwnd, lParam)) return FALSE;
  }
  return TRUE;
}

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  std::vector<HWND> descendants;
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    Window* parent = FindWindowLocked(hWndParent);
    if (!parent) return FALSE;
    // Depth-first pre-order: each child is followed by its whole subtree before its next sibling.
    std::function<void(const Window&)> collect = [&](const Window& w) {
      for (HWND child : w.children) {
        descendants.push_back(child);
        collect(*LookupLocked(child));
      }
    };
    collect(*parent);
  }
  for (HWND hwnd : descendants) {
    if (IsWindow(hwnd) && !lpEnumFunc(hwnd, lParam)) return FALSE;
  }
  return TRUE;
}

HWND FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow) {
  std::lock_guard<std::mutex> lock(StateMutex());
  // Searches only the direct children or the top-level list of this process, starting after
  // hWndChildAfter. A hWndChildAfter that is not in that list gives null. A null filter matches
  // anything, and both comparisons ignore case.
  const std::vector<HWND>* list = &State().top_level;
  if (hWndParent) {
    Window* parent = FindWindowLocked(hWndParent);
    if (!parent) return nullptr;
    list = &parent->children;
  }
  auto it = list->begin();
  if (hWndChildAfter) {
    it = std::find(list->begin(), list->end(), hWndChildAfter);
    if (it == list->end()) return nullptr;
    ++it;
  }
  for (; it != list->end(); ++it) {
    const Window& w = *LookupLocked(*it);
    if (lpszClass && !SameName(w.cls->name, lpszClass)) continue;
    if (lpszWindow && !SameName(w.text, lpszWindow)) continue;
    return w.hwnd;
  }
  return nullptr;
}

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  return FindWindowExW(nullptr, nullptr, lpClassName, lpWindowName);
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  // The live check means WM_SETTEXT reaches only a real window. The result is the procedure's
  // answer.
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return static_cast<BOOL>(SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  // The buffer is terminated before sending, so a procedure that ignores WM_GETTEXT leaves an
  // empty string.
  lpString[0] = L'\0';
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, nMaxCount, reinterpret_cast<LPARAM>(lpString)));
}

// Goes through the window procedure, so a procedure can report its own length.
int GetWindowTextLengthW(HWND hWnd) { return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  ForeignWindow foreign;
  // Windows published by other processes are checked first, using their recorded class name.
  if (FindForeignWindow(hWnd, &foreign)) return CopyOut(foreign.class_name, lpClassName, nMaxCount);
  return WithWindow(hWnd, 0, [=](Window& w) { return CopyOut(w.cls->name, lpClassName, nMaxCount); });
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  ForeignWindow foreign;
  if (FindForeignWindow(hWnd, &foreign)) {
    if (lpdwProcessId) *lpdwProcessId = foreign.process_id;
    return foreign.thread_id;
  }
  return WithWindow(hWnd, DWORD{0}, [lpdwProcessId](Window& w) {
    // For a local window, the process id is the current one and the thread is the one that owns
    // its queue.
    if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
    return w.queue->thread_id;
  });
}

HWND GetForegroundWindow() {
  std::lock_guard<std::mutex> lock(StateMutex());
  // Foreground is shared by all threads, unlike focus.
  return State().foreground;
}

BOOL SetForegroundWindow(HWND hWnd) {
  return WithWindow(hWnd, FALSE, [](Window& w) {
    // A child makes its top-level ancestor foreground. Visibility is not checked.
    State().foreground = TopLevelLocked(w).hwnd;
    return TRUE;
  });
}

// Focus belongs to a thread: other threads see none.
HWND GetFocus() {
  std::lock_guard<std::mutex> lock(StateMutex());
  Window* focus = LookupLocked(State().focus);
  return focus && focus->queue == CurrentQueueIfAnyLocked() ? focus->hwnd : nullptr;
}

HWND SetFocus(HWND hWnd) {
  std::lock_guard<std::mutex> lock(StateMutex());
  // SetFocus(nullptr) clears focus. No focus messages are sent. The previous focus is returned
  // only if it belongs to the calling thread.
  if (hWnd && !FindWindowLocked(hWnd)) return nullptr;
  Windowing& state = State();
  Window* previous = LookupLocked(state.focus);
  state.focus = hWnd;
  return previous && previous->queue == CurrentQueueIfAnyLocked() ? previous->hwnd : nullptr;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  const int was_disabled = WithWindow(hWnd, -1, [bEnable](Window& w) {
    const int before = (w.style & WS_DISABLED) ? 1 : 0;
    w.style = bEnable ? (w.style & ~WS_DISABLED) : (w.style | WS_DISABLED);
    return before;
  });
  if (was_disabled < 0) return FALSE;
  // WM_ENABLE is sent only when the state changes. Example: enabling a disabled window sends
  // WM_ENABLE(TRUE) and returns 1, and enabling an enabled one sends nothing and returns 0.
  if (was_disabled == (bEnable ? 1 : 0)) SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
  return WithWindow(hWnd, FALSE, [](Window& w) { return (w.style & WS_DISABLED) ? FALSE : TRUE; });
}

namespace win32 {

// fetch_add returns the old value, so the first id is 1 and 0 never names a hosted process.
uint64_t NewHostedProcess() { return internal::g_next_hosted.fetch_add(1); }

// The constructor saves the thread's previous id and the destructor restores it, so scopes nest.
HostedProcessScope::HostedProcessScope(uint64_t process) : previous_(internal::t_hosted) { internal::t_hosted = process; }
HostedProcessScope::~HostedProcessScope() { internal::t_hosted = previous_; }

void EndHostedProcess(uint64_t process) {
  // Id 0 is skipped; windows made outside any HostedProcessScope carry 0.
  if (process == 0) return;
  {
    std::lock_guard<std::mutex> lock(internal::StateMutex());
    // Every window stamped with this id is freed directly, without WM_DESTROY or WM_NCDESTROY. The
    // top-level list is published again afterwards.
    internal::FreeWindowsLocked([process](const internal::Window& w) { return w.hosted == process; });
  }
  internal::PublishTopLevelWindows();
}

}  // namespace win32
