/*
 * Turns certificate errors and client-certificate requests into records plus a UI-queue call to
 * the browser's CefRequestHandler. Each entry point appends a record under WithRecords, returns
 * its index at once, and posts the handler call. The callback object given to the handler writes
 * the answer back into that record by index. An allowed certificate error also navigates the main
 * frame to the URL.
 */
#include "src/certificate_events.h"

#include "include/cef_client.h"
#include "src/process_internal.h"
#include "src/records.h"

namespace cef_internal {
namespace {

// Only the first answer counts; released without one, the request is refused.
class CertificateErrorCallback : public CefRequestCallback {
 public:
  CertificateErrorCallback(size_t index, int browser_id, std::string url)
      : index_(index), browser_id_(browser_id), url_(std::move(url)) {}
  // Dropping the last reference without an answer counts as a refusal; after an earlier answer
  // this call changes nothing.
  ~CertificateErrorCallback() override { Answer(false); }
  void Continue(bool allow) override { Answer(allow); }
  void Cancel() override { Answer(false); }

 private:
  void Answer(bool allow) {
    const bool first = WithRecords([&](Records& records) {
      if (index_ >= records.certificate_errors.size()) return false;  // records were reset
      CertificateErrorRecord& record = records.certificate_errors[index_];
      // A continued that already tests true means an earlier answer, so only the first caller gets
      // true back.
      if (record.continued) return false;
      record.continued = allow;
      return true;
    });
    // Navigation happens once, and only for an allowed first answer; browser_id and url are copied
    // out so the posted task does not touch this callback, which may be gone by then.
    if (!first || !allow) return;
    const int browser_id = browser_id_;
    const std::string url = url_;
    PostToBrowserProcess(TID_UI, [browser_id, url] {
      if (CefRefPtr<CefBrowser> browser = BrowserObject(browser_id, PID_BROWSER))
        Navigate(browser_id, browser->GetMainFrame()->GetIdentifier(), url, false, HistoryStep::kNew);
    });
  }

  const size_t index_;
  const int browser_id_;
  const std::string url_;
  IMPLEMENT_REFCOUNTING(CertificateErrorCallback);
};

class ClientCertificateCallback : public CefSelectClientCertificateCallback {
 public:
  explicit ClientCertificateCallback(size_t index) : index_(index) {}
  // Released without Select, the record is marked answered with no certificate chosen.
  ~ClientCertificateCallback() override { Answer(nullptr); }
  void Select(CefRefPtr<CefX509Certificate> cert) override { Answer(cert); }

 private:
  void Answer(CefRefPtr<CefX509Certificate> cert) {
    WithRecords([&](Records& records) {
      if (index_ >= records.client_certificates.size()) return;  // records were reset
      ClientCertificateRecord& record = records.client_certificates[index_];
      if (record.answered) return;
      record.answered = true;
      record.selected = cert;
    });
  }

  const size_t index_;
  IMPLEMENT_REFCOUNTING(ClientCertificateCallback);
};

}  // namespace

int CertificateError(int browser_id, cef_errorcode_t code, const std::string& url, CefRefPtr<CefSSLInfo> ssl_info,
                     bool main_frame) {
  // The index is reserved before the UI task runs, so the caller can hold it while the handler is
  // still pending.
  const size_t index = WithRecords([](Records& records) {
    records.certificate_errors.emplace_back();
    return records.certificate_errors.size() - 1;
  });
  // Sub-frame errors are refused at once and no handler is asked.
  if (!main_frame) {
    WithRecords([&](Records& records) { records.certificate_errors[index].continued = false; });
    return static_cast<int>(index);
  }
  PostToBrowserProcess(TID_UI, [=] {
    CefRefPtr<CefBrowser> browser = BrowserObject(browser_id, PID_BROWSER);
    CefRefPtr<CefClient> client = ClientOf(browser_id);
    CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
    // No open browser or no request handler refuses the error without asking anyone.
    if (!browser || !handler) {
      WithRecords([&](Records& records) {
        if (index < records.certificate_errors.size()) records.certificate_errors[index].continued = false;
      });
      return;
    }
    WithRecords([&](Records& records) {
      if (index < records.certificate_errors.size()) records.certificate_errors[index].asked = true;
    });
    CefRefPtr<CefRequestCallback> callback = new CertificateErrorCallback(index, browser_id, url);
    // A false return means the handler will not answer, so the request is refused now; if it
    // returned true and later drops the callback unanswered, the destructor refuses.
    if (!handler->OnCertificateError(browser, code, url, ssl_info, callback)) callback->Cancel();
  });
  return static_cast<int>(index);
}

int SelectClientCertificate(int browser_id, const std::string& host, int port,
                            const std::vector<CefRefPtr<CefX509Certificate>>& certificates) {
  const size_t index = WithRecords([](Records& records) {
    records.client_certificates.emplace_back();
    return records.client_certificates.size() - 1;
  });
  PostToBrowserProcess(TID_UI, [=] {
    CefRefPtr<CefBrowser> browser = BrowserObject(browser_id, PID_BROWSER);
    CefRefPtr<CefClient> client = ClientOf(browser_id);
    CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
    // Created before the checks so that the fallback below records its choice through the same
    // path.
    CefRefPtr<CefSelectClientCertificateCallback> callback = new ClientCertificateCallback(index);
    // handled marks that the handler took the request; its answer arrives later through the
    // callback.
    if (browser && handler && handler->OnSelectClientCertificate(browser, false, host, port, certificates, callback)) {
      WithRecords([&](Records& records) {
        if (index < records.client_certificates.size()) records.client_certificates[index].handled = true;
      });
      return;
    }
    // CEF's own choice.
    callback->Select(certificates.empty() ? nullptr : certificates.front());
  });
  return static_cast<int>(index);
}

}  // namespace cef_internal
