// The CEF client of every browser of the browser process: answers CEF's
// questions for its browser and reports the browser's events to the window
// that owns it. Page-kind handlers derive from it and add their query
// handlers.
#pragma once

#include <set>
#include <string>

#include "browser/HandlerDelegate.h"
#include "include/cef_client.h"
#include "include/wrapper/cef_message_router.h"

namespace client {

class ClientHandler : public CefClient,
                      public CefContextMenuHandler,
                      public CefDisplayHandler,
                      public CefDownloadHandler,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefRequestHandler,
                      public CefFocusHandler {
 public:
  // Context-menu commands of the developer tools.
  enum {
    CLIENT_ID_SHOW_DEVTOOLS = MENU_ID_USER_FIRST,
    CLIENT_ID_CLOSE_DEVTOOLS,
    CLIENT_ID_INSPECT_ELEMENT,
  };
  // Storage a page may have.
  static const int64 kMaxQuotaBytes = 20 * 1024 * 1024;
  // Before a record is added, a console log of this size moves to
  // "<file>.1".
  static const int64 kMaxConsoleLogBytes = 10 * 1024 * 1024;

  // `delegate` is not owned and may be null; it must outlive this object or
  // call DetachDelegate() first.
  ClientHandler(HandlerDelegate* delegate, const std::string& start_url);
  ~ClientHandler() override;
  ClientHandler(const ClientHandler&) = delete;
  ClientHandler& operator=(const ClientHandler&) = delete;

  // CefClient
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefFocusHandler> GetFocusHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;
  // Puts query handlers (made with new, owned from then on) into the
  // query-handler set; nothing here.
  virtual void CreateQueryHandlers();

  // CefContextMenuHandler
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override;

  // Carries out the three DevTools commands; false for every other id.
  bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefContextMenuParams> params,
                            int command_id,
                            EventFlags event_flags) override;

  // CefDisplayHandler
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser,
                        cef_log_severity_t level,
                        const CefString& message,
                        const CefString& source,
                        int line) override;
  bool OnAutoResize(CefRefPtr<CefBrowser> browser, const CefSize& new_size) override;

  // CefDownloadHandler: the suggested name with the save dialog; a
  // completed download is reported to the window.
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefDownloadItem> download_item,
                         CefRefPtr<CefDownloadItemCallback> callback) override;

  // CefLifeSpanHandler
  // With "PopupDefault" on, the target opens outside the program and the
  // popup is cancelled; otherwise the browser manager prepares its window.
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser,
                     CefRefPtr<CefFrame> frame,
                     const CefString& target_url,
                     const CefString& target_frame_name,
                     CefLifeSpanHandler::WindowOpenDisposition target_disposition,
                     bool user_gesture,
                     const CefPopupFeatures& popupFeatures,
                     CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client,
                     CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefRequestHandler
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                      CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request,
                      bool user_gesture,
                      bool is_redirect) override;
  bool OnQuotaRequest(CefRefPtr<CefBrowser> browser,
                      const CefString& origin_url,
                      int64 new_size,
                      CefRefPtr<CefRequestCallback> callback) override;
  void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url, bool& allow_os_execution) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) override;

  bool OnCertificateError(CefRefPtr<CefBrowser> browser,
                          cef_errorcode_t cert_error,
                          const CefString& request_url,
                          CefRefPtr<CefSSLInfo> ssl_info,
                          CefRefPtr<CefRequestCallback> callback) override;
  bool OnSelectClientCertificate(CefRefPtr<CefBrowser> browser,
                                 bool isProxy,
                                 const CefString& host,
                                 int port,
                                 const X509CertificateList& certificates,
                                 CefRefPtr<CefSelectClientCertificateCallback> callback) override;

  // CefLoadHandler
  void OnLoadError(CefRefPtr<CefBrowser> browser,
                   CefRefPtr<CefFrame> frame,
                   ErrorCode errorCode,
                   const CefString& errorText,
                   const CefString& failedUrl) override;

  // CefFocusHandler
  void OnGotFocus(CefRefPtr<CefBrowser> browser) override;

  // The browser's DevTools in a window of the browser manager, or, when
  // open, focused; a non-empty point is inspected. On the UI thread (posted
  // there from any other thread).
  void OpenDevToolsPopup(CefRefPtr<CefBrowser> browser, const CefPoint& inspect_element_at);
  void DismissDevTools(CefRefPtr<CefBrowser> browser);
  // Has the browser manager prepare a window for a browser that CEF is
  // about to make (a page's popup or DevTools), filling in its window info
  // and client; false when there is no manager to host it.
  bool RequestPopupHost(CefRefPtr<CefBrowser> browser,
                        bool is_devtools,
                        const CefPopupFeatures& features,
                        CefWindowInfo& windowInfo,
                        CefRefPtr<CefClient>& client,
                        CefBrowserSettings& settings);

  // On the UI thread (posted there from any other thread): the delegate's
  // OnOpenUrl, OnBrowserCreated.
  void PostOpenUrl(const CefString& url);
  void ReportBrowserCreated(CefRefPtr<CefBrowser> browser);
  void ReportBrowserClosing(CefRefPtr<CefBrowser> browser);
  void ReportTitle(const CefString& title);

  std::string GetStartUrl() const { return m_startUrl; }

  // Called by the window that owns the browser before it goes: CEF may still
  // call this handler, and from then on neither its callbacks nor its query
  // handlers report to anyone. UI thread.
  virtual void DetachDelegate();

  // Loads a page naming the failed address (escaped) and the error, with
  // `other_info` (HTML) below.
  static void ShowLoadError(CefRefPtr<CefFrame> frame,
                            const std::string& failed_url,
                            int error_code,
                            const std::string& other_info);
  // The certificate's table for a certificate error page.
  static std::string MakeCertificatePage(CefRefPtr<CefX509Certificate> certificate, int cert_status);
  // alert() of the text in the browser's main frame.
  static void AlertInPage(CefRefPtr<CefBrowser> browser, const std::string& message);

 protected:
  std::string m_startUrl;
  bool m_mouseCursorChangeDisabled;
  // Made with the first browser, dropped with the last.
  CefRefPtr<CefMessageRouterBrowserSide> m_messageRouter;
  HandlerDelegate* m_delegate;  // not owned
  int m_browserCount = 0;
  std::string m_consoleLogPath;
  bool m_firstConsoleMessage = true;
  bool m_focusedNodeEditable = false;
  std::set<CefMessageRouterBrowserSide::Handler*> m_queryHandlers;  // owned

 private:
  // Removes the query handlers from the router and deletes them.
  void DeleteQueryHandlers();
  // DeleteQueryHandlers, then drops the router.
  void DropQueryHandlers();

  IMPLEMENT_REFCOUNTING(ClientHandler);
};

}  // namespace client
