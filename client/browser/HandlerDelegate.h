// What a browser's client handler reports to the window that owns the
// browser. Every call arrives on the UI thread.
#pragma once

#include <string>

#include "include/cef_browser.h"
#include "include/cef_download_handler.h"

class HandlerDelegate {
 public:
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) = 0;
  // CEF asks whether the browser may close.
  virtual void OnBrowserClosing(CefRefPtr<CefBrowser> browser) = 0;
  virtual void OnBrowserClosed(CefRefPtr<CefBrowser> browser) = 0;
  virtual void OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefDownloadItem> download_item,
                                const CefString& suggested_name,
                                CefRefPtr<CefBeforeDownloadCallback> callback) = 0;
  virtual void OnDownloadComplete(CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefDownloadItem> download_item,
                                  CefRefPtr<CefDownloadItemCallback> callback) = 0;
  // The page title, UTF-8.
  virtual void OnSetTitle(std::string title) = 0;
  virtual void OnGotFocus(CefRefPtr<CefBrowser> browser) = 0;
  // An address to open outside the program.
  virtual void OnOpenUrl(const CefString& url) = 0;
  virtual ~HandlerDelegate() {}
};
