// The message router that carries "cefQuery" calls between page script and
// the browser process. The render side defines the page functions and sends
// each query to the browser side, whose handlers answer it through a callback.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

struct CefMessageRouterConfig {
  CefMessageRouterConfig() : js_query_function("cefQuery"), js_cancel_function("cefQueryCancel") {}

  // Page functions that start and cancel a query. The router's messages are
  // these names followed by "Msg".
  CefString js_query_function;
  CefString js_cancel_function;
};

// Browser process side; used on the UI thread.
class CefMessageRouterBrowserSide : public virtual CefBaseRefCounted {
 public:
  // Answers one query. Calls after the query has ended do nothing.
  class Callback : public virtual CefBaseRefCounted {
   public:
    // Ends a query that is not persistent.
    virtual void Success(const CefString& response) = 0;
    // Ends the query.
    virtual void Failure(int error_code, const CefString& error_message) = 0;
  };

  // Not reference counted: the caller keeps it alive while it is added.
  class Handler {
   public:
    typedef CefMessageRouterBrowserSide::Callback Callback;

    // True takes the query; `frame` is the frame whose context sent it.
    virtual bool OnQuery(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame,
                         int64 query_id,
                         const CefString& request,
                         bool persistent,
                         CefRefPtr<Callback> callback) {
      return false;
    }
    // A query this handler took ended without an answer.
    virtual void OnQueryCanceled(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64 query_id) {}
    virtual ~Handler() {}
  };

  static CefRefPtr<CefMessageRouterBrowserSide> Create(const CefMessageRouterConfig& config);

  // Handlers are asked in order; `first` puts this one in front. False when
  // it is there already.
  virtual bool AddHandler(Handler* handler, bool first) = 0;
  // Cancels the handler's open queries; false when it was not added.
  virtual bool RemoveHandler(Handler* handler) = 0;
  // Cancels the open queries of the browser and handler (null: any); the
  // page's onFailure gets -1 and "The query has been canceled".
  virtual void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) = 0;
  // Open queries of the browser and handler (null: any).
  virtual int GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) = 0;

  // From the client's life-span and request handlers: each ends the
  // browser's open queries (OnBeforeBrowse only for the main frame).
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) = 0;
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) = 0;
  virtual void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;
  // True for the router's own messages.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                        CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) = 0;
};

// Render process side; used on the render thread.
class CefMessageRouterRendererSide : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefMessageRouterRendererSide> Create(const CefMessageRouterConfig& config);

  // Queries of the browser (in the context, when given) still open.
  virtual int GetPendingCount(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) = 0;
  // Defines the query and cancel functions on the context's window.
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) = 0;
  // Cancels the context's open queries.
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) = 0;
  // True for the router's own messages.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                        CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) = 0;
};

#pragma GCC diagnostic pop
