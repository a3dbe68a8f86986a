/*
 * Implements the CEF callbacks for each browser: context menu and DevTools, console logging,
 * downloads, popups, lifetime, navigation, certificates and load errors. Reports to the owning
 * window go through the not-owned delegate pointer, and each report is skipped once DetachDelegate
 * has cleared it. One message router is shared by all browsers of a handler. OnAfterCreated makes
 * it with the first browser and attaches the query handlers, and OnBeforeClose drops it when the
 * browser count returns to zero. While it exists, OnProcessMessageReceived, OnBeforeBrowse and
 * OnRenderProcessTerminated forward to it. Error and certificate pages are built as HTML and
 * loaded as data URIs.
 */
#include "browser/client_handler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwchar>
#include <filesystem>

#include "base/DataFolders.h"
#include "base/GeneralSettings.h"
#include "base/IniFile.h"
#include "base/LogMask.h"
#include "app/MainContext.h"
#include "browser/BrowserManager.h"
#include "browser/error_page.h"
#include "include/base/cef_bind.h"
#include "include/cef_command_line.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"

namespace client {
namespace {

// Name of the process message whose first argument, a bool, is stored as whether the focused node
// is editable; it is checked only after the router declines a message.
const char kFocusedNodeChangedMessage[] = "ClientRenderer.FocusedNodeChanged";

// Lowercases a copy byte by byte; the unsigned char cast keeps tolower defined for bytes above
// 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// compare clamps to the text's length, so a text shorter than the prefix yields false instead of
// reading past its end.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// "devtool" of section "ZEL" is 1; read at every use.
bool DevToolsAllowed() {
  const std::wstring ini = GetIniPath();
  if (ini.empty()) return false;
  bool found = false;
  // At most 50 characters are parsed, and wcstol reads only the leading digits: "1" or "1 ; on"
  // enable DevTools, while "0", "2", "yes" or a missing key do not.
  const std::wstring value = CIniFile(ini, L"ZEL").GetString(L"devtool", &found).substr(0, 50);
  return found && std::wcstol(value.c_str(), nullptr, 10) == 1;
}

std::string LevelName(cef_log_severity_t level) {
  switch (level) {
    case LOGSEVERITY_DEBUG: return "Debug";
    case LOGSEVERITY_INFO: return "Info";
    case LOGSEVERITY_WARNING: return "Warn";
    case LOGSEVERITY_ERROR: return "Error";
    // Any other severity is written as its number.
    default: return std::to_string(static_cast<int>(level));
  }
}

// A full console log moves aside to "<path>.1", replacing an older one.
void RotateConsoleLog(const std::string& path) {
  std::error_code error;
  const std::filesystem::path file = std::filesystem::u8path(path);
  const auto size = std::filesystem::file_size(file, error);
  if (error || size < static_cast<uintmax_t>(ClientHandler::kMaxConsoleLogBytes)) return;
  // If the rename fails, the error is ignored and the next record is still appended to the same
  // large file.
  std::filesystem::rename(file, std::filesystem::u8path(path + ".1"), error);
}

}  // namespace

// The console log path and the cursor switch are read once here, so later changes to either are
// not seen by this handler.
ClientHandler::ClientHandler(HandlerDelegate* delegate, const std::string& start_url)
    : m_startUrl(start_url), m_mouseCursorChangeDisabled(false), m_delegate(delegate) {
  CMainContext::GetInstance();
  m_consoleLogPath = GetConsoleLogFile();
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  m_mouseCursorChangeDisabled = command_line && command_line->HasSwitch("mouse-cursor-change-disabled");
}

// Handlers still owned are removed from the router and deleted before the router is released;
// after DetachDelegate the set is already empty and only the router goes.
ClientHandler::~ClientHandler() { DropQueryHandlers(); }

void ClientHandler::DetachDelegate() {
  m_delegate = nullptr;
  // The query handlers report to the same window. The router stays, so that
  // queries still to come fail as nobody's.
  DeleteQueryHandlers();
}

// Works with or without a router; clearing the set afterwards keeps a second call, such as
// DetachDelegate followed by the destructor, from deleting a handler twice.
void ClientHandler::DeleteQueryHandlers() {
  for (CefMessageRouterBrowserSide::Handler* handler : m_queryHandlers) {
    if (m_messageRouter) m_messageRouter->RemoveHandler(handler);
    delete handler;
  }
  m_queryHandlers.clear();
}

// Handlers are taken out first so the router never holds a pointer to a deleted handler.
void ClientHandler::DropQueryHandlers() {
  DeleteQueryHandlers();
  m_messageRouter = nullptr;
}

bool ClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                             CefProcessId source_process,
                                             CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_UI_THREAD();
  // The router sees each message first; only what it does not claim is compared with the focus
  // message name, and any other name returns false so CEF treats it as unhandled.
  if (m_messageRouter && m_messageRouter->OnProcessMessageReceived(browser, source_process, message)) return true;
  if (message->GetName() == kFocusedNodeChangedMessage) {
    m_focusedNodeEditable = message->GetArgumentList()->GetBool(0);
    return true;
  }
  return false;
}

// The base version adds nothing, so a plain ClientHandler's router runs with no query handlers.
void ClientHandler::CreateQueryHandlers() {}

void ClientHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>,
                                        CefRefPtr<CefFrame>,
                                        CefRefPtr<CefContextMenuParams> params,
                                        CefRefPtr<CefMenuModel> model) {
  CEF_REQUIRE_UI_THREAD();
  const int flags = params->GetTypeFlags();
  // Default entries survive only on a selection or in an editable field. For a right-click on
  // plain page text the flags hold only CM_TYPEFLAG_PAGE, so the model is cleared and, with
  // DevTools allowed, the three items follow with no leading separator.
  if (!(flags & (CM_TYPEFLAG_SELECTION | CM_TYPEFLAG_EDITABLE))) model->Clear();
  if (!DevToolsAllowed() || !(flags & (CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME))) return;
  // A separator goes in only when default entries remain, such as Copy on a selection.
  if (model->GetCount() > 0) model->AddSeparator();
  model->AddItem(CLIENT_ID_SHOW_DEVTOOLS, "&Show DevTools");
  model->AddItem(CLIENT_ID_CLOSE_DEVTOOLS, "Close DevTools");
  model->AddSeparator();
  model->AddItem(CLIENT_ID_INSPECT_ELEMENT, "Inspect Element");
}

bool ClientHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser,
                                         CefRefPtr<CefFrame>,
                                         CefRefPtr<CefContextMenuParams> params,
                                         int command_id,
                                         EventFlags) {
  CEF_REQUIRE_UI_THREAD();
  switch (command_id) {
    case CLIENT_ID_SHOW_DEVTOOLS:
      // An empty point inspects nothing; Inspect Element passes the click position instead.
      OpenDevToolsPopup(browser, CefPoint());
      return true;
    case CLIENT_ID_CLOSE_DEVTOOLS:
      DismissDevTools(browser);
      return true;
    case CLIENT_ID_INSPECT_ELEMENT:
      OpenDevToolsPopup(browser, CefPoint(params->GetXCoord(), params->GetYCoord()));
      return true;
    default:
      return false;
  }
}

void ClientHandler::OpenDevToolsPopup(CefRefPtr<CefBrowser> browser, const CefPoint& inspect_element_at) {
  // Menu commands already arrive on the UI thread; the re-post covers callers on other threads.
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, base::Bind(&ClientHandler::OpenDevToolsPopup, this, browser, inspect_element_at));
    return;
  }
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  if (!host) return;
  // These start empty and are filled in by the browser manager only when a new DevTools window is
  // needed.
  CefWindowInfo windowInfo;
  CefRefPtr<CefClient> client;
  CefBrowserSettings settings;
  // Open DevTools are only focused: no window is prepared for them.
  if (host->HasDevTools() || RequestPopupHost(browser, true, CefPopupFeatures(), windowInfo, client, settings))
    host->ShowDevTools(windowInfo, client, settings, inspect_element_at);
}

void ClientHandler::DismissDevTools(CefRefPtr<CefBrowser> browser) {
  if (CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr) host->CloseDevTools();
}

bool ClientHandler::RequestPopupHost(CefRefPtr<CefBrowser>,
                                     bool,
                                     const CefPopupFeatures& features,
                                     CefWindowInfo& windowInfo,
                                     CefRefPtr<CefClient>& client,
                                     CefBrowserSettings& settings) {
  // Popups and DevTools are hosted the same way. Without a browser manager nothing is filled in
  // and false is returned, which OnBeforePopup turns into a cancelled popup and OpenDevToolsPopup
  // into no DevTools.
  CBrowserManager* manager = CMainContext::GetInstance()->m_pBrowserManager;
  if (!manager) return false;
  manager->CreatePopupFromCef(features, windowInfo, client, settings);
  return true;
}

void ClientHandler::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) {
  CEF_REQUIRE_UI_THREAD();
  ReportTitle(title);
}

bool ClientHandler::OnConsoleMessage(CefRefPtr<CefBrowser> browser,
                                     cef_log_severity_t level,
                                     const CefString& message,
                                     const CefString& source,
                                     int line) {
  CEF_REQUIRE_UI_THREAD();
  // Rotating before opening keeps a record from being split across the two files: once the file
  // reaches 10485760 bytes it moves aside and this record starts a new file.
  RotateConsoleLog(m_consoleLogPath);
  // Binary append keeps the explicit \r\n line ends as written; if the file cannot be opened, the
  // message is dropped without notice.
  FILE* file = std::fopen(m_consoleLogPath.c_str(), "ab");
  if (!file) return false;
  // Message and source text both pass through MaskSecrets before they reach the file.
  const std::string record = "Level: " + LevelName(level) + "\r\nMessage: " + MaskSecrets(message.ToString()) +
                             "\r\nSource: " + MaskSecrets(source.ToString()) + "\r\nLine: " + std::to_string(line) +
                             "\r\n-----------------------\r\n";
  const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
  const bool closed = std::fclose(file) == 0;
  // The alert naming the file is shown once per handler, and only after a write and a close that
  // both succeeded, so a failed first write leaves the alert for a later message.
  if (written && closed && m_firstConsoleMessage) {
    m_firstConsoleMessage = false;
    AlertInPage(browser, "Console messages written to \"" + m_consoleLogPath + "\"");
  }
  // Returning false lets CEF also emit the message to its own console output.
  return false;
}

bool ClientHandler::OnAutoResize(CefRefPtr<CefBrowser>, const CefSize&) {
  CEF_REQUIRE_UI_THREAD();
  // Returning true reports the resize as handled by the client.
  return true;
}

void ClientHandler::OnBeforeDownload(CefRefPtr<CefBrowser>,
                                     CefRefPtr<CefDownloadItem>,
                                     const CefString& suggested_name,
                                     CefRefPtr<CefBeforeDownloadCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // true asks CEF to show the save dialog, prefilled with the suggested name.
  callback->Continue(suggested_name, true);
}

void ClientHandler::OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefDownloadItem> download_item,
                                      CefRefPtr<CefDownloadItemCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // Updates before completion are ignored; the callback is handed on for the delegate to use.
  if (download_item->IsComplete() && m_delegate) m_delegate->OnDownloadComplete(browser, download_item, callback);
}

bool ClientHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefFrame>,
                                  const CefString& target_url,
                                  const CefString&,
                                  CefLifeSpanHandler::WindowOpenDisposition,
                                  bool,
                                  const CefPopupFeatures& popupFeatures,
                                  CefWindowInfo& windowInfo,
                                  CefRefPtr<CefClient>& client,
                                  CefBrowserSettings& settings,
                                  bool*) {
  CEF_REQUIRE_UI_THREAD();
  // With a settings object and PopupDefault set, the URL goes to the delegate's OnOpenUrl and true
  // cancels CEF's popup.
  if (CMainContext::GetInstance()->m_pGeneralSettings && GetPopupDefault()) {
    PostOpenUrl(target_url);
    return true;
  }
  // Otherwise the manager fills in the popup's window and client; the popup is cancelled only when
  // there is no manager.
  return !RequestPopupHost(browser, false, popupFeatures, windowInfo, client, settings);
}

void ClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // Counts each browser for which this handler receives OnAfterCreated; OnBeforeClose decrements
  // it.
  ++m_browserCount;
  // Router and handlers are made together only when no router exists. After DetachDelegate deletes
  // the handlers, the kept router gets none back until the count has fallen to zero and the router
  // was dropped.
  if (!m_messageRouter) {
    m_messageRouter = CefMessageRouterBrowserSide::Create(CefMessageRouterConfig());
    CreateQueryHandlers();
    for (CefMessageRouterBrowserSide::Handler* handler : m_queryHandlers) m_messageRouter->AddHandler(handler, false);
  }
  // Applied to each browser from the switch read at construction.
  if (m_mouseCursorChangeDisabled) browser->GetHost()->SetMouseCursorChangeDisabled(true);
  ReportBrowserCreated(browser);
}

bool ClientHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // The delegate hears of the close before the parent window is asked to close.
  ReportBrowserClosing(browser);
  // PostMessageW queues WM_CLOSE to the browser window's parent, so the owning window closes later
  // on its own; returning true tells CEF that the client handles the close.
  if (HWND window = browser->GetHost()->GetWindowHandle()) ::PostMessageW(::GetParent(window), WM_CLOSE, 0, 0);
  return true;
}

void ClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // Reaching zero drops the router and deletes any query handlers still owned.
  if (--m_browserCount == 0) DropQueryHandlers();
  if (m_delegate) m_delegate->OnBrowserClosed(browser);
}

bool ClientHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest>,
                                   bool,
                                   bool) {
  CEF_REQUIRE_UI_THREAD();
  // Lets the router cancel pending queries for the navigating browser; returning false never
  // blocks navigation.
  if (m_messageRouter) m_messageRouter->OnBeforeBrowse(browser, frame);
  return false;
}

bool ClientHandler::OnQuotaRequest(CefRefPtr<CefBrowser>,
                                   const CefString&,
                                   int64 new_size,
                                   CefRefPtr<CefRequestCallback> callback) {
  CEF_REQUIRE_IO_THREAD();
  // kMaxQuotaBytes is 20971520 bytes: a request for 20971520 is granted, one for 20971521 is
  // refused. Returning true means the callback answers the request.
  callback->Continue(new_size <= kMaxQuotaBytes);
  return true;
}

void ClientHandler::OnProtocolExecution(CefRefPtr<CefBrowser>, const CefString& url, bool& allow_os_execution) {
  CEF_REQUIRE_UI_THREAD();
  // Only URLs beginning with that scheme are handed to the OS; for any other URL the flag stays as
  // CEF passed it.
  if (StartsWith(url.ToString(), "spotify:")) allow_os_execution = true;
}

void ClientHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus) {
  CEF_REQUIRE_UI_THREAD();
  // Pending queries of the terminated renderer are cancelled first.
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
  CEF_REQUIRE_UI_THREAD();
  if (m_delegate) m_delegate->OnGotFocus(browser);
}

// Reached from OnBeforePopup on the UI thread; the re-post covers other callers, and nothing
// happens once the delegate is detached.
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

// Unlike the two above, these call the delegate on the current thread; their callers here are
// UI-thread callbacks.
void ClientHandler::ReportBrowserClosing(CefRefPtr<CefBrowser> browser) {
  if (m_delegate) m_delegate->OnBrowserClosing(browser);
}

void ClientHandler::ReportTitle(const CefString& title) {
  if (m_delegate) m_delegate->OnSetTitle(title.ToString());
}

}  // namespace client

namespace client {

void ClientHandler::OnLoadError(CefRefPtr<CefBrowser>,
                                CefRefPtr<CefFrame> frame,
                                ErrorCode errorCode,
                                const CefString& errorText,
                                const CefString& failedUrl) {
  CEF_REQUIRE_UI_THREAD();
  // An aborted load, such as a stopped or replaced navigation, gets no error page.
  if (errorCode == ERR_ABORTED) return;
  // The scheme test is made on the frame's current URL, not on the failed one, and it is
  // case-sensitive.
  if (errorCode == ERR_UNKNOWN_URL_SCHEME && frame->GetURL().ToString().rfind("spotify:", 0) == 0) return;
  ShowLoadError(frame, failedUrl.ToString(), errorCode, errorText.ToString());
}

bool ClientHandler::OnCertificateError(CefRefPtr<CefBrowser> browser,
                                       cef_errorcode_t cert_error,
                                       const CefString& request_url,
                                       CefRefPtr<CefSSLInfo> ssl_info,
                                       CefRefPtr<CefRequestCallback>) {
  CEF_REQUIRE_UI_THREAD();
  // Without SSL info or a certificate, no error page replaces the failed load.
  CefRefPtr<CefX509Certificate> certificate = ssl_info ? ssl_info->GetX509Certificate() : nullptr;
  if (certificate) {
    ShowLoadError(browser->GetMainFrame(), request_url.ToString(), cert_error,
                  MakeCertificatePage(certificate, ssl_info->GetCertStatus()));
  }
  return false;  // never continued
}

bool ClientHandler::OnSelectClientCertificate(CefRefPtr<CefBrowser>,
                                              bool,
                                              const CefString&,
                                              int,
                                              const X509CertificateList& certificates,
                                              CefRefPtr<CefSelectClientCertificateCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  // Without the switch, false hands the choice back to CEF's default handling.
  if (!command_line || !command_line->HasSwitch("ssl-client-certificate")) return false;
  const CefString wanted = command_line->GetSwitchValue("ssl-client-certificate");
  // An empty switch value selects no certificate at once.
  if (wanted.empty()) {
    callback->Select(nullptr);
    return true;
  }
  for (const CefRefPtr<CefX509Certificate>& certificate : certificates) {
    CefRefPtr<CefX509CertPrincipal> subject = certificate ? certificate->GetSubject() : nullptr;
    // The first certificate whose subject display name equals the switch value exactly is chosen,
    // so case matters.
    if (subject && subject->GetDisplayName() == wanted) {
      callback->Select(certificate);
      return true;
    }
  }
  return true;  // continues without a certificate
}

void ClientHandler::ShowLoadError(CefRefPtr<CefFrame> frame,
                                  const std::string& failed_url,
                                  int error_code,
                                  const std::string& other_info) {
  if (!frame) return;
  // Escaped once and used both as the href and as the link text. For code -105 the error line
  // reads "ERR_NAME_NOT_RESOLVED (-105)", and an unknown code reads "UNKNOWN (n)".
  const std::string url = HtmlEscape(failed_url);
  std::string html =
      "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\"><h3>Page failed to load.</h3>URL: "
      "<a href=\"" +
      url + "\">" + url + "</a><br/>Error: " + NetErrorName(error_code) + " (" + std::to_string(error_code) + ")";
  if (!other_info.empty()) html += "<br/>" + other_info;
  html += "</body></html>";
  // The page is loaded as a base64 data URI, so no resource or scheme handler is needed.
  frame->LoadURL(MakeDataUri(html, "text/html"));
}

std::string ClientHandler::MakeCertificatePage(CefRefPtr<CefX509Certificate> certificate, int cert_status) {
  if (!certificate) return std::string();
  // A missing subject or issuer shows as &nbsp;.
  const auto name = [](CefRefPtr<CefX509CertPrincipal> principal) {
    return principal ? HtmlEscape(principal->GetDisplayName().ToString()) : std::string("&nbsp;");
  };
  std::string html =
      "<h3>X.509 Certificate Information:</h3><table border=1><tr><th>Field</th><th>Value</th></tr>";
  // The status row appears only when some bit is set; it lists the name of each known bit.
  if (cert_status != 0) html += "<tr><td>Status</td><td>" + CertStatusToHtml(cert_status) + "</td></tr>";
  html += "<tr><td>Subject</td><td>" + name(certificate->GetSubject()) + "</td></tr><tr><td>Issuer</td><td>" +
          name(certificate->GetIssuer()) + "</td></tr><tr><td>Serial #*</td><td>" +
          BytesToBase64Cell(certificate->GetSerialNumber()) + "</td></tr>";
  html += "<tr><td>Valid Start</td><td>" + FormatCertificateTime(certificate->GetValidStart()) +
          "</td></tr><tr><td>Valid Expiry</td><td>" + FormatCertificateTime(certificate->GetValidExpiry()) +
          "</td></tr>";
  CefX509Certificate::IssuerChainBinaryList der_chain, pem_chain;
  certificate->GetDEREncodedIssuerChain(der_chain);
  certificate->GetPEMEncodedIssuerChain(pem_chain);
  // Putting the certificate itself in front makes row pair 0 the certificate and the following
  // pairs its issuers, in the order CEF returns them.
  der_chain.insert(der_chain.begin(), certificate->GetDEREncoded());
  pem_chain.insert(pem_chain.begin(), certificate->GetPEMEncoded());
  // The PEM list is indexed only within its size; if it is shorter, the extra PEM cells become
  // &nbsp; through the null value.
  for (size_t i = 0; i < der_chain.size(); ++i) {
    html += "<tr><td>DER Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" +
            BytesToBase64Cell(der_chain[i]) +
            "</td></tr><tr><td>PEM Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" +
            BytesToBase64Cell(i < pem_chain.size() ? pem_chain[i] : nullptr) + "</td></tr>";
  }
  html += "</table> * Displayed value is base64 encoded.";
  return html;
}

void ClientHandler::AlertInPage(CefRefPtr<CefBrowser> browser, const std::string& message) {
  CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
  if (!frame) return;
  // Backslashes are doubled before quotes are escaped; in the other order, the backslash added
  // before each quote would be doubled too. Example: C:\log's becomes C:\\log\'s.
  std::string escaped = ReplaceAllInText(message, "\\", "\\\\");
  escaped = ReplaceAllInText(escaped, "'", "\\'");
  frame->ExecuteJavaScript("alert('" + escaped + "');", frame->GetURL(), 0);
}

}  // namespace client
