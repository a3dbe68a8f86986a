/*
 * Owns and coordinates the program's browser windows: one workbench page on the host window,
 * WeChat pages inside a carrier child window, and popups. Every close ends in
 * OnBrowserWindowClosed, which moves the window to m_closedWindows. For a WeChat window it also
 * keeps the account in m_heldAccounts until the periodic sweep releases it. Closing everything
 * waits for the windows and for the offline-state reports, bounded by a deadline timer, before
 * CheckClosed posts WM_CLOSE to the main frame.
 */
#include "base/Logging.h"

#include "browser/BrowserManager.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "DeploymentSettings.h"
#include "base/DispatcherIds.h"
#include "base/GeneralSettings.h"
#include "app/HostWindow.h"
#include "app/MainContext.h"
#include "base/common/PathUtil.h"
#include "browser/IClientHandlerOperationInterface.h"
#include "browser/WechatBrowserWindow.h"
#include "browser/value_conversion.h"
#include "browser/zel_browser_window.h"
#include "services/ServiceUrls.h"
#include "windows/MainFrame.h"
#include "windows/MainFrameController.h"
#include "windows/NotificationList.h"

namespace {

constexpr char kWechatStartQuery[] = "?lang=zh_CN";

template <class Window>
bool Remove(std::list<Window*>& list, CBrowserWindow* window) {
  // Erases only the first match and tells whether the window was listed.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it != window) continue;
    list.erase(it);
    return true;
  }
  return false;
}

void ShowHost(CBrowserWindow* window, int command) {
  if (window && window->GetHostWindow()) ::ShowWindow(window->GetHostWindow(), command);
}

// What releasing accounts drops: messages and media files not known to have
// reached the service.
struct DroppedWork {
  size_t messages = 0;
  size_t media = 0;
  // Sums across accounts, so one record can cover several accounts of the same uin.
  void Add(const CWechatAccount& account) {
    messages += account.UndeliveredMessages();
    media += account.UndeliveredMedia();
  }
  bool Empty() const { return messages == 0 && media == 0; }
};

// The release of an account's work: one ERROR record naming the uin and what
// is dropped, an INFO record when nothing is.
void RecordRelease(const char* when, const std::string& uin, const DroppedWork& dropped) {
  if (dropped.Empty()) {
    LOG(INFO) << "wechat account released: " << uin;
    return;
  }
  LOG(ERROR) << "wechat account released " << when << ": " << uin << ", " << dropped.messages
             << " messages and " << dropped.media << " media files dropped";
}

}  // namespace

bool RegisterCarrierClass() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = CarrierWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWechatCarrierClassName;
  // A class that is already registered counts as success, so calling this again is not a failure.
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

LRESULT CALLBACK CarrierWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The carrier only parents the WeChat windows, so every message gets the default handling.
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

CBrowserManager::CBrowserManager(CMessageDispatcher* dispatcher)
    : m_pChannelState(new CZELSetChannelState(this)), m_pDispatcher(dispatcher) {
  // The sweep timer runs for the manager's whole life; its ticks arrive in OnMessage.
  if (m_pDispatcher) m_pDispatcher->StartTimer(TIMER_MENTION_SWEEP, TIMER_MENTION_SWEEP_PERIOD_MS, this);
}

CBrowserManager::~CBrowserManager() {
  // Removed first, so no timer message reaches the manager while it is being torn down.
  if (m_pDispatcher) m_pDispatcher->RemoveReceiver(this);
  // Runs before any account or window is freed, since it reads accounts through the open windows
  // and the held entries.
  RecordDroppedAtExit();
  delete m_pChannelState;
  m_pChannelState = nullptr;
  // A held entry may reach its account through a closed window, so the entries are cleared before
  // m_closedWindows is deleted.
  m_heldAccounts.clear();
  for (CBrowserWindow* window : m_closedWindows) delete window;
  m_closedWindows.clear();
  // Windows still listed (a run that never closed them) are owned as well.
  delete m_pWorkbench;
  m_pWorkbench = nullptr;
  for (CWechatBrowserWindow* window : m_wechatWindows) delete window;
  m_wechatWindows.clear();
  std::list<CBrowserWindow*> popups;
  // m_popups is emptied before any popup is deleted, so the member never lists a deleted window.
  popups.swap(m_popups);
  for (CBrowserWindow* window : popups) delete window;
}

// ---- Windows ----

CZELBrowserWindow* CBrowserManager::NewWorkbenchWindow() {
  return new CZELBrowserWindow(CMainContext::GetInstance(), this);
}

CWechatBrowserWindow* CBrowserManager::NewWechatWindow() {
  return new CWechatBrowserWindow(CMainContext::GetInstance(), this);
}

int CBrowserManager::CreateWorkbench() {
  // The carrier comes first; without it nothing is created and 0 is returned. An existing
  // workbench is kept and still counts as success.
  if (!CreateCarrierWindow(g_hHostWindow)) return 0;
  if (m_pWorkbench) return 1;
  CZELBrowserWindow* workbench = NewWorkbenchWindow();
  workbench->Create(g_hHostWindow, CefRect(), CefBrowserSettings(), GetWorkbenchUrl());
  RECT client = {};
  ::GetClientRect(g_hHostWindow, &client);
  // The workbench fills the host window's client area.
  workbench->MoveTo(client);
  m_pWorkbench = workbench;
  return 1;
}

int CBrowserManager::CreateCarrierWindow(HWND parent) {
  // Only one carrier is ever made; later calls return 1 at once.
  if (m_hWndWechatCarrier) return 1;
  if (!RegisterCarrierClass()) return 0;
  m_hWndWechatCarrier = CreateWindowExW(0, kWechatCarrierClassName, L"", kWechatCarrierStyle, 0, 0, 0, 0, parent,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!m_hWndWechatCarrier) return 0;
  SetWindowLongPtrW(m_hWndWechatCarrier, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return 1;
}

CWechatBrowserWindow* CBrowserManager::CreateWechatWindow() {
  CWechatBrowserWindow* window = NewWechatWindow();
  // Each WeChat window is a child of the carrier and opens the WeChat origin with the language
  // query.
  window->Create(m_hWndWechatCarrier, CefRect(), CefBrowserSettings(), std::string(WECHAT_ORIGIN_1) + kWechatStartQuery);
  m_wechatWindows.push_back(window);
  return window;
}

void CBrowserManager::AddWechat() {
  CreateWechatWindow();
  LOG(INFO) << "create WechatBrowser.";
  // The new window becomes active and is shown only if the carrier is already visible.
  m_pActiveWechatBrowser = m_wechatWindows.back();
  ShowWechatWindows(IsWechatCarrierVisible());
}

void CBrowserManager::OpenPopupWindow(const CefString& url, const CefString& cookiePath) {
  auto* window = new CBrowserWindow(CMainContext::GetInstance(), this);
  window->SetCookiePath(cookiePath);
  // A top-level window (no parent) at the fixed popup rectangle.
  window->Create(nullptr, CefRect(kPopupX, kPopupY, kPopupWidth, kPopupHeight), CefBrowserSettings(), url);
  m_popups.push_back(window);
}

void CBrowserManager::CreatePopupFromCef(const CefPopupFeatures& features,
                                         CefWindowInfo& windowInfo,
                                         CefRefPtr<CefClient>& client,
                                         CefBrowserSettings& settings) {
  auto* window = new CBrowserWindow(CMainContext::GetInstance(), this);
  // Fills CEF's out-parameters, so the browser CEF creates for a page's popup lives in a window of
  // this manager.
  window->InitAsPopup(features, windowInfo, client, settings);
  m_popups.push_back(window);
}

void CBrowserManager::ShowBigPicture(const CefString& url, const CefString& cookiePath) {
  // The image address is appended unchanged after "?img=" to the pic.html viewer in the module's
  // folder.
  const CefString viewer(JoinPath(GetModuleDirectory(), L"pic.html") + L"?img=" + url.ToWString());
  OpenPopupWindow(viewer, cookiePath);
}

CWechatBrowserWindow* CBrowserManager::FindWechatByUin(const CefString& uin) const {
  // First match by uin alone; FindWechat below also needs the nick to match.
  for (CWechatBrowserWindow* window : m_wechatWindows)
    if (window->GetUin() == uin) return window;
  return nullptr;
}

CWechatBrowserWindow* CBrowserManager::FindWechat(const CefString& uin, const CefString& nick) const {
  for (CWechatBrowserWindow* window : m_wechatWindows)
    if (window->GetUin() == uin && window->GetNick() == nick) return window;
  return nullptr;
}

std::vector<CBrowserWindow*> CBrowserManager::GetPopups() const {
  // Returns a copy, so the caller can walk it while closes change the list.
  return std::vector<CBrowserWindow*>(m_popups.begin(), m_popups.end());
}

std::vector<CBrowserWindow*> CBrowserManager::GetClosedWindows() const {
  return std::vector<CBrowserWindow*>(m_closedWindows.begin(), m_closedWindows.end());
}

// ---- Layout and the active window ----

bool CBrowserManager::IsWechatCarrierVisible() const {
  return m_hWndWechatCarrier && ::IsWindowVisible(m_hWndWechatCarrier);
}

void CBrowserManager::Resize(int width, int height) {
  if (m_pActiveWechatBrowser) {
    // The carrier sits between the two margins, below CARRIER_TOP_OFFSET. With width 1000 and
    // margins 200 and 100, it is 700 wide at x 200. Nothing moves while no WeChat window is
    // active.
    const int carrierWidth = width - m_leftMargin - m_rightMargin;
    const int carrierHeight = height - CARRIER_TOP_OFFSET;
    ::SetWindowPos(m_hWndWechatCarrier, nullptr, m_leftMargin, CARRIER_TOP_OFFSET, carrierWidth, carrierHeight,
                   SWP_NOZORDER);
    m_pActiveWechatBrowser->Resize(carrierWidth, carrierHeight);
  }
  if (m_pWorkbench) m_pWorkbench->Resize(width, height);
  // The workbench and every popup get the full size.
  for (CBrowserWindow* popup : m_popups) popup->Resize(width, height);
}

void CBrowserManager::Relayout() {
  RECT client = {};
  if (!g_hHostWindow || !::GetClientRect(g_hHostWindow, &client)) return;
  Resize(client.right - client.left, client.bottom - client.top);
}

void CBrowserManager::SetWechatMargins(int left, int right) {
  // Unchanged margins skip the relayout.
  if (left == m_leftMargin && right == m_rightMargin) return;
  m_leftMargin = left;
  m_rightMargin = right;
  Relayout();
}

void CBrowserManager::ShowWechatWindows(bool show) {
  // Hiding touches only the carrier; the WeChat host windows keep their state.
  if (!show) {
    ::ShowWindow(m_hWndWechatCarrier, SW_HIDE);
    LOG(INFO) << "hide m_hWndWechatCarrier.";
  } else {
    // Without an active window, the carrier and every WeChat host window are hidden, even when
    // show is asked for.
    if (!m_pActiveWechatBrowser) {
      ::ShowWindow(m_hWndWechatCarrier, SW_HIDE);
      for (CWechatBrowserWindow* window : m_wechatWindows) ShowHost(window, SW_HIDE);
      LOG(INFO) << "hide m_pActiveWechatBrowser.";
    } else {
      ::ShowWindow(m_hWndWechatCarrier, SW_SHOW);
      // Only the active window's host is shown; the others are hidden before it.
      for (CWechatBrowserWindow* window : m_wechatWindows)
        if (window != m_pActiveWechatBrowser) ShowHost(window, SW_HIDE);
      ShowHost(m_pActiveWechatBrowser, SW_SHOW);
      LOG(INFO) << "show m_pActiveWechatBrowser.";
      m_pActiveWechatBrowser->SendReplyList();
    }
    Relayout();
  }
  // The workbench receives the new list in every branch.
  NotifyWechatList(BuildWechatListJson());
}

void CBrowserManager::Activate(CWechatBrowserWindow* window) {
  m_pActiveWechatBrowser = window;
  // Activating clears the window's unread mark; a null window only clears the active one.
  if (window) window->SetUnread(0);
}

void CBrowserManager::SwitchWechat(const CefString& uin, const CefString& nick) {
  CWechatBrowserWindow* window = FindWechat(uin, nick);
  if (!window) {
    LOG(ERROR) << "switch wechat failed: "
               << "can't find uin:" << uin.ToString() << ", nick:" << nick.ToString();
    return;
  }
  Activate(window);
  ShowWechatWindows(true);
}

void CBrowserManager::JumpToContact(const CefString& uin, const CefString& nick, const CefString& remark) {
  CWechatBrowserWindow* window = FindWechatByUin(uin);
  if (!window) return;
  // Clicks the contact in the page first, then makes that window active and shows it.
  window->ClickItemByName(nick, remark);
  Activate(window);
  ShowWechatWindows(true);
}

void CBrowserManager::SetChannelId(const CefString& uin, int channelId) {
  if (CWechatBrowserWindow* window = FindWechatByUin(uin)) window->SetChannelId(channelId);
}

void CBrowserManager::InsertTextToActiveWechat(int dialogId, const CefString& text, bool isRobot) {
  if (m_pActiveWechatBrowser) m_pActiveWechatBrowser->SendReply(dialogId, text, isRobot);
}

void CBrowserManager::JumpChatPosition(const CefString& msgId) {
  if (m_pActiveWechatBrowser) m_pActiveWechatBrowser->JumpToMention(msgId);
}

void CBrowserManager::OnMessage(UINT id, WPARAM, LPARAM) {
  if (id == TIMER_MENTION_SWEEP) {
    // Each WeChat window expires its mentions and is told whether it is the active one; then held
    // accounts are swept.
    for (CWechatBrowserWindow* window : m_wechatWindows) window->ExpireMentions(window == m_pActiveWechatBrowser);
    SweepHeldAccounts();
  } else if (id == TIMER_CLOSE_DEADLINE) {
    // Stopping the timer here makes the deadline fire once; the unanswered reports then count as
    // answered.
    if (m_pDispatcher) m_pDispatcher->StopTimer(TIMER_CLOSE_DEADLINE);
    LOG(ERROR) << "offline state reports unanswered, closing anyway";
    m_allStatesAnswered = 1;
    CheckClosed();
  }
}

// ---- Focus ----

void CBrowserManager::OnBrowserWindowFocused(CBrowserWindow* window) {
  CNotificationList* notifications = CMainContext::GetInstance()->m_pNotificationList;
  // Focus in any browser window clears the pending notifications when notifications are shown.
  if (notifications && GetNotifyShow()) notifications->ClearPending();
  m_pFocusedWindow = window;
}

void CBrowserManager::FocusCurrentBrowser() {
  if (!m_pFocusedWindow) return;
  CefRefPtr<CefBrowser> browser = m_pFocusedWindow->GetBrowser();
  if (browser) browser->GetHost()->SetFocus(true);
}

// ---- Workbench page ----

IClientHandlerOperationInterface* CBrowserManager::GetWorkbench() const { return m_pWorkbench; }

void CBrowserManager::NotifyLoginOut(const CefString& uin) {
  if (IClientHandlerOperationInterface* workbench = GetWorkbench()) workbench->SendLoginOut(uin);
}

void CBrowserManager::NotifyWechatList(const CefString& json) {
  if (IClientHandlerOperationInterface* workbench = GetWorkbench()) workbench->SendUpdateWechats(json);
}

CefRefPtr<CefDictionaryValue> CBrowserManager::MakeWechatEntry(CWechatBrowserWindow* window) {
  CefRefPtr<CefDictionaryValue> entry = CefDictionaryValue::Create();
  entry->SetString("nick", window->GetNick());
  entry->SetString("uin", window->GetUin());
  // unreadCount is a flag, 1 when anything is unread, not a count.
  entry->SetInt("unreadCount", window->GetUnread() ? 1 : 0);
  return entry;
}

CefString CBrowserManager::BuildWechatListJson() {
  CefRefPtr<CefDictionaryValue> root = CefDictionaryValue::Create();
  // "current" is present only while a WeChat window is active and the carrier is visible. The
  // workbench then gets {"current":{...,"dialogId":3},"wechats":[...]}; otherwise it gets only
  // "wechats".
  if (m_pActiveWechatBrowser && IsWechatCarrierVisible()) {
    CefRefPtr<CefDictionaryValue> current = MakeWechatEntry(m_pActiveWechatBrowser);
    current->SetInt("dialogId", m_pActiveWechatBrowser->GetCurrentDialogId());
    root->SetDictionary("current", current);
  }
  CefRefPtr<CefListValue> wechats = CefListValue::Create();
  size_t index = 0;
  // Entries follow the order of m_wechatWindows: creation order, with closed windows removed.
  for (CWechatBrowserWindow* window : m_wechatWindows) wechats->SetDictionary(index++, MakeWechatEntry(window));
  root->SetList("wechats", wechats);
  return DictionaryToJson(root);
}

void CBrowserManager::ReloadAll() {
  // Requests made while a reload is under way are ignored. Only the workbench reloads now; the
  // WeChat pages follow once its main frame has loaded.
  if (m_reloadPending) return;
  m_reloadPending = true;
  if (m_pWorkbench) m_pWorkbench->Reload();
}

void CBrowserManager::OnWorkbenchLoaded(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) {
  // Every main-frame load resends the list and the mute state, muted when the sound setting is 0.
  // The WeChat pages reload only after a ReloadAll.
  if (!frame || !frame->IsMain()) return;
  NotifyWechatList(BuildWechatListJson());
  CMainContext* context = CMainContext::GetInstance();
  if (context->m_pGeneralSettings) context->NotifyMute(GetNotifySound() == 0);
  if (!m_reloadPending) return;
  m_reloadPending = false;
  for (CWechatBrowserWindow* window : m_wechatWindows) {
    window->Reload();
    window->ClearMentionsAndReplyList();
    window->SendReplyList();
  }
  context->StopRefreshAnimation(0);
}

// ---- Closing ----

void CBrowserManager::CloseWechatsAndPopups(std::vector<CBrowserWindow*>* unclosable) {
  bool reported = false;
  for (CWechatBrowserWindow* window : m_wechatWindows) {
    const CefString uin = window->GetUin();
    // SetState returning true means an offline-state report for that uin is under way, so the
    // close must wait for its answer.
    if (!uin.empty() && m_pChannelState->SetState(uin)) {
      m_allStatesAnswered = 0;
      reported = true;
    }
    // A window that refuses to close is collected, and the caller treats it as closed.
    if (!window->RequestClose()) unclosable->push_back(window);
  }
  for (CBrowserWindow* popup : m_popups)
    if (!popup->RequestClose()) unclosable->push_back(popup);
  // The deadline timer bounds the wait for the reports; OnAllStatesSent or the timer's expiry sets
  // the flag again.
  if (reported && m_pDispatcher)
    m_pDispatcher->StartTimer(TIMER_CLOSE_DEADLINE, TIMER_CLOSE_DEADLINE_PERIOD_MS, this);
}

void CBrowserManager::TakeAsClosed(const std::vector<CBrowserWindow*>& windows) {
  // Each goes through the normal close path, which moves it to m_closedWindows and runs
  // CheckClosed.
  for (CBrowserWindow* window : windows) OnBrowserWindowClosed(window);
}

void CBrowserManager::CloseAll() {
  if (m_closingAll) return;
  std::vector<CBrowserWindow*> unclosable;
  if (m_closingWechats) {
    // A quit while "toPassport" closes the WeChat windows: those, the popups
    // and the reports are under way already; the workbench closes too.
    m_closingAll = 1;
  } else {
    m_closingAll = 1;
    // Set before the reports start, so it drops to 0 only when CloseWechatsAndPopups starts one.
    m_allStatesAnswered = 1;
    CloseWechatsAndPopups(&unclosable);
  }
  if (m_pWorkbench && !m_pWorkbench->RequestClose()) unclosable.push_back(m_pWorkbench);
  if (unclosable.empty())
    CheckClosed();  // nothing to wait for when no window is open
  else
    TakeAsClosed(unclosable);
}

void CBrowserManager::CloseAllWechatWindows() {
  // Also does nothing when no WeChat window or popup is open, so m_closingWechats is set only when
  // a later CheckClosed can clear it.
  if (m_closingAll || m_closingWechats || IsWechatsAndPopupsClosed()) return;
  m_closingWechats = 1;
  m_allStatesAnswered = 1;
  std::vector<CBrowserWindow*> unclosable;
  CloseWechatsAndPopups(&unclosable);
  TakeAsClosed(unclosable);
}

void CBrowserManager::LogoutAllWechats(int) {
  // Logging out sends no offline-state report. The active window is dropped first, and the
  // workbench is told of each uin's logout.
  m_pActiveWechatBrowser = nullptr;
  std::vector<CBrowserWindow*> unclosable;
  for (CWechatBrowserWindow* window : m_wechatWindows) {
    const CefString uin = window->GetUin();
    if (!uin.empty()) NotifyLoginOut(uin);
    if (!window->RequestClose()) unclosable.push_back(window);
  }
  for (CBrowserWindow* popup : m_popups)
    if (!popup->RequestClose()) unclosable.push_back(popup);
  TakeAsClosed(unclosable);
}

void CBrowserManager::CloseWechat(const CefString& uin, const CefString& nick) {
  if (CWechatBrowserWindow* window = FindWechat(uin, nick)) CloseWechatWindow(window);
}

void CBrowserManager::CloseWechatWindow(CWechatBrowserWindow* window) {
  if (window == m_pActiveWechatBrowser) {
    auto it = std::find(m_wechatWindows.begin(), m_wechatWindows.end(), window);
    CWechatBrowserWindow* next = nullptr;
    // The neighbour before the closed window becomes active, else the one after it. For A, B, C,
    // closing B activates A and closing A activates B; closing the only window leaves none active.
    if (it != m_wechatWindows.begin())
      next = *std::prev(it);
    else if (std::next(it) != m_wechatWindows.end())
      next = *std::next(it);
    Activate(next);
  }
  const bool closing = window->RequestClose();
  LOG(INFO) << "wechat closing: " << window->GetUin().ToString() << "-" << window->GetNick().ToString();
  // A refused close is handled as a finished close at once.
  if (!closing) OnBrowserWindowClosed(window);
}

void CBrowserManager::OnWechatLoggedOut(CBrowserWindow* window, const CefString& uin, const CefString& nick) {
  NotifyLoginOut(uin);
  // Without a window, the page is looked up by uin and nick. A window missing from the WeChat list
  // is left alone.
  if (!window) {
    CloseWechat(uin, nick);
    return;
  }
  auto it = std::find(m_wechatWindows.begin(), m_wechatWindows.end(), window);
  if (it != m_wechatWindows.end()) CloseWechatWindow(*it);
}

void CBrowserManager::OnBrowserWindowClosed(CBrowserWindow* window) {
  bool known = false;
  if (window == m_pWorkbench) {
    m_pWorkbench = nullptr;
    known = true;
  }
  if (window == m_pFocusedWindow) m_pFocusedWindow = nullptr;
  auto wechat = std::find(m_wechatWindows.begin(), m_wechatWindows.end(), window);
  if (wechat != m_wechatWindows.end()) {
    CWechatBrowserWindow* closed = *wechat;
    LOG(INFO) << "wechat closed: " << closed->GetUin().ToString() << "-" << closed->GetNick().ToString();
    m_wechatWindows.erase(wechat);
    // Closed WeChat windows stay allocated until the destructor, since the held entry made here
    // reaches the account through the window.
    m_closedWindows.push_back(closed);
    // The tick time starts the release deadline that SweepHeldAccounts checks.
    m_heldAccounts.push_back(HeldAccount{closed, nullptr, GetTickCount()});
    if (CWechatAccount* account = closed->GetAccount()) account->OnWindowGone();
    if (closed == m_pActiveWechatBrowser) m_pActiveWechatBrowser = nullptr;
    // The account logged in again elsewhere while this window was closing.
    const CefString uin = closed->GetUin();
    if (!uin.empty())
      if (CWechatBrowserWindow* heir = FindWechatByUin(uin)) HandOverHeldAccounts(heir);
    // Skipped while all WeChat windows close; CheckClosed hides the carrier at the end instead.
    if (!m_closingWechats) ShowWechatWindows(IsWechatCarrierVisible());
  } else if (known) {
    m_closedWindows.push_back(window);
  }
  // A closed popup is kept in m_closedWindows as well.
  if (Remove(m_popups, window)) m_closedWindows.push_back(window);
  // Runs after every close, so the last window to go can finish a pending close.
  CheckClosed();
}

void CBrowserManager::HandOverHeldAccounts(CWechatBrowserWindow* window) {
  CWechatAccount* heir = window->GetAccount();
  if (!heir) return;
  const CefString uin = heir->GetUin();
  if (uin.empty()) return;
  // Newest first: each goes ahead of what is there, so that the oldest work
  // ends up first.
  bool taken = false;
  for (auto it = m_heldAccounts.rbegin(); it != m_heldAccounts.rend(); ++it) {
    CWechatAccount* held = it->Account();
    // Skips entries without an account, the heir itself and accounts of other uins.
    if (!held || held == heir || held->GetUin() != uin) continue;
    heir->TakeOver(*held);
    taken = true;
  }
  if (!taken) return;
  // Nothing is flushed or pushed unless at least one account was taken over.
  heir->FlushParked();
  heir->m_msgUploader.Append({});
}

// An account held on its own comes first; otherwise the closed window still holds it.
CWechatAccount* CBrowserManager::HeldAccount::Account() const { return left ? left.get() : window->GetAccount(); }

void CBrowserManager::HoldAccount(std::unique_ptr<CWechatAccount> account) {
  if (!account) return;
  const CefString uin = account->GetUin();
  LOG(INFO) << "wechat account left its page for another login: " << uin.ToString();
  m_heldAccounts.push_back(HeldAccount{nullptr, std::move(account), GetTickCount()});
  // When a window with the same uin is already open, the work is handed over at once.
  if (!uin.empty())
    if (CWechatBrowserWindow* heir = FindWechatByUin(uin)) HandOverHeldAccounts(heir);
}

void CBrowserManager::SweepHeldAccounts() {
  const DWORD now = GetTickCount();
  for (auto it = m_heldAccounts.begin(); it != m_heldAccounts.end();) {
    CWechatAccount* account = it->Account();
    // The window's tick went with its host window, or serves another account.
    if (account) account->OnClosedTick();
    // DWORD arithmetic keeps the age right across the tick counter's wrap: since 0xFFFFFF00 and
    // now 0x100 give 0x200 ms.
    const bool late = now - it->since >= kClosedAccountDeadlineMs;
    const bool busy = it->left ? !it->left->IsIdle() : it->window->IsAccountBusy();
    // A busy entry stays until the deadline; an idle one is released on the first sweep.
    if (busy && !late) {
      ++it;
      continue;
    }
    DroppedWork dropped;
    if (account) dropped.Add(*account);
    RecordRelease("one hour after its window closed", account ? account->GetUin().ToString() : std::string(),
                  dropped);
    // Accounts that handed their work to it now hand it to its heir, which
    // may push what it held back behind a push of this one.
    CWechatAccount* heir = account ? account->GetHeir() : nullptr;
    // The heir is read before the account is released.
    if (it->left)
      it->left.reset();
    else
      it->window->ReleaseAccount();
    if (heir) heir->Holder().m_msgUploader.Append({});
    // erase returns the next entry, so the loop advances without ++it.
    it = m_heldAccounts.erase(it);
  }
}

void CBrowserManager::RecordDroppedAtExit() {
  // Every account once, whether an open window, a closed one or a held
  // entry holds it; one record per uin for all of them.
  std::vector<const CWechatAccount*> seen;
  std::vector<std::pair<std::string, DroppedWork>> dropped;
  auto count = [&](const CWechatAccount* account) {
    if (!account || std::find(seen.begin(), seen.end(), account) != seen.end()) return;
    seen.push_back(account);
    const std::string uin = account->GetUin().ToString();
    auto it = std::find_if(dropped.begin(), dropped.end(), [&](const auto& entry) { return entry.first == uin; });
    // Accounts of one uin share one DroppedWork, kept in first-seen order.
    if (it == dropped.end()) it = dropped.insert(dropped.end(), {uin, DroppedWork()});
    it->second.Add(*account);
  };
  for (CWechatBrowserWindow* window : m_wechatWindows) count(window->GetAccount());
  for (const HeldAccount& held : m_heldAccounts) count(held.Account());
  // Entries with an empty uin and nothing dropped are not recorded.
  for (const auto& [uin, work] : dropped)
    if (!uin.empty() || !work.Empty()) RecordRelease("at exit", uin, work);
}

void CBrowserManager::OnAllStatesSent() {
  // Stopping the deadline means it cannot fire after every report has been answered.
  if (m_pDispatcher) m_pDispatcher->StopTimer(TIMER_CLOSE_DEADLINE);
  m_allStatesAnswered = 1;
  CheckClosed();
}

bool CBrowserManager::IsAllClosed() const { return IsWechatsAndPopupsClosed() && !m_pWorkbench; }

bool CBrowserManager::IsWechatsAndPopupsClosed() const {
  return m_popups.empty() && m_wechatWindows.empty();
}

void CBrowserManager::CheckClosed() {
  // Nothing happens while a WeChat window or popup is open or a report is unanswered.
  if (!IsWechatsAndPopupsClosed() || !m_allStatesAnswered) return;
  // Closing everything also waits for the workbench; its own close calls back here through
  // OnBrowserWindowClosed.
  if (IsAllClosed() && m_closingAll) {
    CMainFrameController* controller = CMainContext::GetInstance()->m_pMainFrameController;
    CMainFrame* frame = controller ? controller->GetMainFrame() : nullptr;
    // The main frame is asked to close by a posted WM_CLOSE, only while its window still exists.
    if (frame && ::IsWindow(frame->GetHWND())) ::PostMessageW(frame->GetHWND(), WM_CLOSE, 0, 0);
  } else if (m_closingWechats) {
    ::ShowWindow(m_hWndWechatCarrier, SW_HIDE);
    Relayout();
    // Ends a WeChat-only close, so CloseAllWechatWindows can run again.
    m_closingWechats = 0;
  }
}
