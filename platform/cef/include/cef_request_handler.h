// Browser-process questions about requests and the render process.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_request.h"
#include "include/cef_ssl_info.h"
#include "include/cef_x509_certificate.h"

#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Answers a question later, on any thread; only the first answer counts.
class CefRequestCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(bool allow) = 0;
  virtual void Cancel() = 0;
};

// Picks the client certificate later, on any thread; null selects none. A
// callback released without a choice continues without a certificate.
class CefSelectClientCertificateCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Select(CefRefPtr<CefX509Certificate> cert) = 0;
};

class CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_termination_status_t TerminationStatus;
  typedef cef_window_open_disposition_t WindowOpenDisposition;
  typedef std::vector<CefRefPtr<CefX509Certificate>> X509CertificateList;

  // UI thread, before a frame navigates; true cancels the navigation.
  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                              CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefRequest> request,
                              bool user_gesture,
                              bool is_redirect) {
    return false;
  }
  // UI thread, before OnBeforeBrowse where the target might open in another
  // browser (a middle click, a link with a modifier); true cancels the
  // navigation. Not raised by the stand-in.
  virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                const CefString& target_url,
                                WindowOpenDisposition target_disposition,
                                bool user_gesture) {
    return false;
  }
  // IO thread: a page asks for `new_size` bytes of storage. True when the
  // callback will answer; false refuses.
  virtual bool OnQuotaRequest(CefRefPtr<CefBrowser> browser,
                              const CefString& origin_url,
                              int64 new_size,
                              CefRefPtr<CefRequestCallback> callback) {
    return false;
  }
  // UI thread: an address of a scheme the browser does not know; setting
  // allow_os_execution hands it to the operating system.
  virtual void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url, bool& allow_os_execution) {}
  // UI thread, for main-frame navigations only: the server's certificate was
  // refused. True when the callback will answer (Continue(true) loads the
  // page); false, Continue(false), Cancel or a callback released without an
  // answer refuse the request.
  virtual bool OnCertificateError(CefRefPtr<CefBrowser> browser,
                                  cef_errorcode_t cert_error,
                                  const CefString& request_url,
                                  CefRefPtr<CefSSLInfo> ssl_info,
                                  CefRefPtr<CefRequestCallback> callback) {
    return false;
  }
  // UI thread: the server asks for a client certificate. False takes CEF's
  // choice (the first certificate, none when the list is empty); true waits
  // for the callback.
  virtual bool OnSelectClientCertificate(CefRefPtr<CefBrowser> browser,
                                         bool isProxy,
                                         const CefString& host,
                                         int port,
                                         const X509CertificateList& certificates,
                                         CefRefPtr<CefSelectClientCertificateCallback> callback) {
    return false;
  }
  virtual void OnRenderViewReady(CefRefPtr<CefBrowser> browser) {}
  // UI thread: the browser's render process ended.
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {}
};

#pragma GCC diagnostic pop
