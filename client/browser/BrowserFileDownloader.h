// Downloads a file through a web-WeChat page, so that the page's cookies
// apply: the page is asked to download the address itself, the download is
// recognised when CEF reports it, saved silently in the data folder's
// "Image" folder and reported to the requester. UI thread only.
#pragma once

#include <list>

#include "include/cef_browser.h"

class CBrowserFileDownloader {
 public:
  class Delegate {
   public:
    virtual void OnDownloadComplete(int id, const CefString& address, const CefString& path) = 0;

   protected:
    ~Delegate() = default;
  };

  // One requested download.
  struct DownloadTask {
    CefString address;
    int id = 0;
    Delegate* delegate = nullptr;  // not owned
    bool pending = true;           // until CEF starts a download for it
    uint32 item_id = 0;            // the download CEF started for it, once taken
  };

  CBrowserFileDownloader() = default;
  CBrowserFileDownloader(const CBrowserFileDownloader&) = delete;
  CBrowserFileDownloader& operator=(const CBrowserFileDownloader&) = delete;

  void SetBrowser(CefRefPtr<CefBrowser> browser) { m_browser = browser; }
  // Asks the page to download the address; the download id, 0 when nothing
  // was started (no browser, empty address).
  int Download(const CefString& address, Delegate* delegate);
  // CEF starts download item_id of the address: the first pending task of
  // that address is bound to it. False when none is pending.
  bool TakePending(const CefString& address, uint32 item_id);
  // Image folder + MD5 of the address's UTF-8 bytes ("_n" from the second
  // candidate on) + the suggested name's extension; the first path that
  // does not exist. Empty without a data folder.
  static CefString MakeTargetPath(const CefString& address, const CefString& suggested_name);
  // Download item_id of the address is complete at path: its task (else the
  // first pending task of the address) is reported and removed.
  void Complete(const CefString& address, uint32 item_id, const CefString& path);
  // Frees every task without telling its delegate, and the browser.
  void Clear();
  // Frees the task of download id without telling its delegate, so that a
  // download the page never started takes no later download of its address.
  void Cancel(int id);
  // Frees every task of delegate without telling it; a delegate calls this
  // before it is destroyed.
  void CancelDelegate(const Delegate* delegate);

  const std::list<DownloadTask>& GetTasks() const { return m_tasks; }

 private:
  CefRefPtr<CefBrowser> m_browser;
  std::list<DownloadTask> m_tasks;
};
