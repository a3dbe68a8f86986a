#include "browser/client_handler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwchar>
#include <filesystem>

#include "app/DataFolders.h"
#include "app/IniFile.h"
#include "app/LogMask.h"
#include "app/MainContext.h"
#include "include/cef_command_line.h"
#include "include/wrapper/cef_closure_task.h"

namespace client {
namespace {

const char kFocusedNodeChangedMessage[] = "ClientRenderer.FocusedNodeChanged";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// "devtool" of section "ZEL" is 1; read at every use.
bool DevToolsAllowed() {
  const std::wstring ini = GetIniPath();
  if (ini.empty()) return false;
  bool found = false;
  const std::wstring value = CIniFile(ini, L"ZEL").GetString(L"devtool", &found).substr(0, 50);
  return found && std::wcstol(value.c_str(), nullptr, 10) == 1;
}

std::string LevelName(cef_log_severity_t level) {
  switch (level) {
    case LOGSEVERITY_DEBUG: return "Debug";
    case LOGSEVERITY_INFO: return "Info";
    case LOGSEVERITY_WARNING: return "Warn";
    case LOGSEVERITY_ERROR: return "Error";
    default: return std::to_string(static_cast<int>(level));
  }
}

// A full console log moves aside to "<path>.1", replacing an older one.
void RotateConsoleLog(const std::string& path) {
  std::error_code error;
  const std::filesystem::path file = std::filesystem::u8path(path);
  const auto size = std::filesystem::file_size(file, error);
  if (error || size < static_cast<uintmax_t>(ClientHandler::kMaxConsoleLogBytes)) return;
  std::filesystem::rename(file, std::filesystem::u8path(path + ".1"), error);
}

}  // namespace

ClientHandler::ClientHandler(HandlerDelegate* delegate, const std::string& start_url)
    : m_startUrl(start_url), m_mouseCursorChangeDisabled(false), m_delegate(delegate) {
  CMainContext::GetInstance();
  m_consoleLogPath = GetConsoleLogFile();
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  m_mouseCursorChangeDisabled = command_line && command_line->HasSwitch("mouse-cursor-change-disabled");
}

ClientHandler::~ClientHandler() { DropQueryHandlers(); }

void ClientHandler::DropQueryHandlers() {
  for (CefMessageRouterBrowserSide::Handler* handler : m_queryHandlers) {
    if (m_messageRouter) m_messageRouter->RemoveHandler(handler);
    delete handler;
  }
  m_queryHandlers.clear();
  m_messageRouter = nullptr;
}

bool ClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                             CefProcessId source_process,
                                             CefRefPtr<CefProcessMessage> message) {
  if (m_messageRouter && m_messageRouter->OnProcessMessageReceived(browser, source_process, message)) return true;
  if (message->GetName() == kFocusedNodeChangedMessage) {
    m_focusedNodeEditable = message->GetArgumentList()->GetBool(0);
    return true;
  }
  return false;
}

void ClientHandler::CreateQueryHandlers() {}

void ClientHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>,
                                        CefRefPtr<CefFrame>,
                                        CefRefPtr<CefContextMenuParams> params,
                                        CefRefPtr<CefMenuModel> model) {
  const int flags = params->GetTypeFlags();
  if (!(flags & (CM_TYPEFLAG_SELECTION | CM_TYPEFLAG_EDITABLE))) model->Clear();
  if (!DevToolsAllowed() || !(flags & (CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME))) return;
  if (model->GetCount() > 0) model->AddSeparator();
  model->AddItem(CLIENT_ID_SHOW_DEVTOOLS, "&Show DevTools");
  model->AddItem(CLIENT_ID_CLOSE_DEVTOOLS, "Close DevTools");
  model->AddSeparator();
  model->AddItem(CLIENT_ID_INSPECT_ELEMENT, "Inspect Element");
}

void ClientHandler::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) { ReportTitle(title); }

bool ClientHandler::OnConsoleMessage(CefRefPtr<CefBrowser>,
                                     cef_log_severity_t level,
                                     const CefString& message,
                                     const CefString& source,
                                     int line) {
  RotateConsoleLog(m_consoleLogPath);
  FILE* file = std::fopen(m_consoleLogPath.c_str(), "ab");
  if (!file) return false;
  const std::string record = "Level: " + LevelName(level) + "\r\nMessage: " + MaskSecrets(message.ToString()) +
                             "\r\nSource: " + MaskSecrets(source.ToString()) + "\r\nLine: " + std::to_string(line) +
                             "\r\n-----------------------\r\n";
  std::fwrite(record.data(), 1, record.size(), file);
  std::fclose(file);
  return false;
}

bool ClientHandler::OnAutoResize(CefRefPtr<CefBrowser>, const CefSize&) { return true; }

void ClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  ++m_browserCount;
  if (!m_messageRouter) {
    m_messageRouter = CefMessageRouterBrowserSide::Create(CefMessageRouterConfig());
    CreateQueryHandlers();
    for (CefMessageRouterBrowserSide::Handler* handler : m_queryHandlers) m_messageRouter->AddHandler(handler, false);
  }
  if (m_mouseCursorChangeDisabled) browser->GetHost()->SetMouseCursorChangeDisabled(true);
  ReportBrowserCreated(browser);
}

bool ClientHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  ReportBrowserClosing(browser);
  if (HWND window = browser->GetHost()->GetWindowHandle()) ::PostMessageW(::GetParent(window), WM_CLOSE, 0, 0);
  return true;
}

void ClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  if (--m_browserCount == 0) DropQueryHandlers();
  if (m_delegate) m_delegate->OnBrowserClosed(browser);
}

bool ClientHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest>,
                                   bool,
                                   bool) {
  if (m_messageRouter) m_messageRouter->OnBeforeBrowse(browser, frame);
  return false;
}

bool ClientHandler::OnQuotaRequest(CefRefPtr<CefBrowser>,
                                   const CefString&,
                                   int64 new_size,
                                   CefRefPtr<CefRequestCallback> callback) {
  callback->Continue(new_size <= kMaxQuotaBytes);
  return true;
}

void ClientHandler::OnProtocolExecution(CefRefPtr<CefBrowser>, const CefString& url, bool& allow_os_execution) {
  if (StartsWith(url.ToString(), "spotify:")) allow_os_execution = true;
}

void ClientHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus) {
  if (m_messageRouter) m_messageRouter->OnRenderProcessTerminated(browser);
  if (m_startUrl.empty() || m_startUrl == "chrome://crash") return;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  const std::string url = frame ? frame->GetURL().ToString() : std::string();
  if (url.empty()) return;
  // The page that crashed is not loaded again.
  if (StartsWith(Lower(url), Lower(m_startUrl))) return;
  frame->LoadURL(m_startUrl);
}

void ClientHandler::OnGotFocus(CefRefPtr<CefBrowser> browser) {
  if (m_delegate) m_delegate->OnGotFocus(browser);
}

void ClientHandler::PostOpenUrl(const CefString& url) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&ClientHandler::PostOpenUrl, this, url));
    return;
  }
  if (m_delegate) m_delegate->OnOpenUrl(url);
}

void ClientHandler::ReportBrowserCreated(CefRefPtr<CefBrowser> browser) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&ClientHandler::ReportBrowserCreated, this, browser));
    return;
  }
  if (m_delegate) m_delegate->OnBrowserCreated(browser);
}

void ClientHandler::ReportBrowserClosing(CefRefPtr<CefBrowser> browser) {
  if (m_delegate) m_delegate->OnBrowserClosing(browser);
}

void ClientHandler::ReportTitle(const CefString& title) {
  if (m_delegate) m_delegate->OnSetTitle(title.ToString());
}

}  // namespace client
