// Both sides of the message router. Messages, named after the page functions
// with "Msg" added:
//   render -> browser "<query>Msg":  context id, request id, frame id (double), request, persistent
//   render -> browser "<cancel>Msg": context id, request id (0: every query of the context)
//   browser -> render "<query>Msg":  context id, request id, true, response
//                                    context id, request id, false, error code, error message
#include "include/wrapper/cef_message_router.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>
#include <vector>

#include "include/cef_task.h"
#include "src/process_internal.h"

namespace cef_internal {
namespace {

// The same code and text serve two cases: the failure a page gets when its query is canceled with
// notification, and the failure sent when no handler takes a query.
constexpr int kCanceledCode = -1;
constexpr char kCanceledText[] = "The query has been canceled";

// Both sides build their process message names from the configured page function names. A browser
// side and a render side therefore understand each other only when they are built from equal
// configs.
std::string MessageName(const CefString& function) { return function.ToString() + "Msg"; }

// Checks only the leading arguments and allows extra trailing ones. For example, a five-value
// failure answer also passes the three-type check {INT, INT, BOOL}.
bool HasTypes(const CefRefPtr<CefListValue>& args, std::initializer_list<CefValueType> types) {
  if (args->GetSize() < types.size()) return false;
  size_t index = 0;
  for (CefValueType type : types)
    if (args->GetType(index++) != type) return false;
  return true;
}

// ---- browser side ----

class BrowserSideImpl : public CefMessageRouterBrowserSide {
 public:
  explicit BrowserSideImpl(const CefMessageRouterConfig& config)
      : query_message_(MessageName(config.js_query_function)), cancel_message_(MessageName(config.js_cancel_function)) {}

  // A null handler or one already registered is refused. With `first` the handler goes ahead of
  // the others, so StartQuery offers it queries before them.
  bool AddHandler(Handler* handler, bool first) override {
    if (!handler || std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end()) return false;
    handlers_.insert(first ? handlers_.begin() : handlers_.end(), handler);
    return true;
  }

  bool RemoveHandler(Handler* handler) override {
    auto it = std::find(handlers_.begin(), handlers_.end(), handler);
    if (!handler || it == handlers_.end()) return false;
    handlers_.erase(it);
    // Queries the removed handler had taken end here. Because notify is true, the page hears the
    // cancel code through onFailure.
    Cancel([handler](const Query& q) { return q.handler == handler; }, true);
    return true;
  }

  // Through Matches, a null browser (id 0) or a null handler matches anything.
  // CancelPending(nullptr, nullptr) therefore ends every query, and each page gets the cancel
  // failure.
  void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) override {
    const int browser_id = browser ? browser->GetIdentifier() : 0;
    Cancel([=](const Query& q) { return Matches(q, browser_id, handler); }, true);
  }

  // Uses the same wildcard rules as CancelPending. A query still being offered to handlers has a
  // null handler, so it is counted only when `handler` is null.
  int GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) override {
    const int browser_id = browser ? browser->GetIdentifier() : 0;
    return static_cast<int>(std::count_if(queries_.begin(), queries_.end(),
                                          [&](const auto& entry) { return Matches(entry.second, browser_id, handler); }));
  }

  // Closing, a terminated renderer and main-frame navigation end the browser's queries without
  // notify, because no page is left to run onFailure. Handlers that took a query still hear
  // OnQueryCanceled.
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override { CancelBrowser(browser); }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) override { CancelBrowser(browser); }
  void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override {
    if (frame && frame->IsMain()) CancelBrowser(browser);
  }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    // Messages with this router's names are claimed by returning true even when their arguments
    // have the wrong types and are dropped. Any other name returns false so other code can handle
    // it.
    if (!browser || !message) return false;
    const std::string name = message->GetName().ToString();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    if (name == query_message_) {
      // The frame id travels as a double because the renderer stores it with SetDouble. It is cast
      // back to int64 here.
      if (HasTypes(args, {VTYPE_INT, VTYPE_INT, VTYPE_DOUBLE, VTYPE_STRING, VTYPE_BOOL}))
        StartQuery(browser, args->GetInt(0), args->GetInt(1), static_cast<int64>(args->GetDouble(2)),
                   args->GetString(3), args->GetBool(4));
      return true;
    }
    if (name == cancel_message_) {
      if (HasTypes(args, {VTYPE_INT, VTYPE_INT})) {
        // Request id 0 ends every query of the context. The page asked for the cancel itself, so
        // no failure is sent back.
        const int browser_id = browser->GetIdentifier(), context_id = args->GetInt(0), request_id = args->GetInt(1);
        Cancel(
            [=](const Query& q) {
              return q.browser_id == browser_id && q.context_id == context_id &&
                     (request_id == 0 || q.request_id == request_id);
            },
            false);
      }
      return true;
    }
    return false;
  }

  // From the callbacks, on the UI thread.
  void Answer(int64 query_id, bool success, const CefString& response, int code, const CefString& error) {
    // A query already ended (canceled, failed, or answered once while not persistent) is missing
    // here, so late or repeated callback calls do nothing.
    auto it = queries_.find(query_id);
    if (it == queries_.end()) return;  // ended before
    // Copied before the erase below because SendResult still needs the browser and ids. A success
    // on a persistent query keeps the entry; any failure ends it.
    Query query = it->second;
    if (!success || !query.persistent) queries_.erase(it);
    SendResult(query, success, response, code, error);
  }

 private:
  struct Query {
    int browser_id;
    CefRefPtr<CefBrowser> browser;
    int64 frame_id;
    int context_id;
    int request_id;
    bool persistent;
    Handler* handler;  // null while the handlers are asked
  };

  // A browser_id of 0 or a null handler acts as a wildcard. For example, Matches(q, 0, h) selects
  // every query handler h took, in any browser.
  static bool Matches(const Query& q, int browser_id, Handler* handler) {
    return (!browser_id || q.browser_id == browser_id) && (!handler || q.handler == handler);
  }

  void CancelBrowser(const CefRefPtr<CefBrowser>& browser) {
    if (!browser) return;
    const int browser_id = browser->GetIdentifier();
    Cancel([browser_id](const Query& q) { return q.browser_id == browser_id; }, false);
  }

  void StartQuery(CefRefPtr<CefBrowser> browser, int context_id, int request_id, int64 frame_id,
                  const CefString& request, bool persistent);

  // Ends the matching queries: their handlers hear OnQueryCanceled and, with
  // `notify`, the page's onFailure the cancel code.
  template <class Pred>
  void Cancel(Pred pred, bool notify) {
    // Matching queries are collected and erased before any handler runs. A handler that answers or
    // cancels from OnQueryCanceled then finds no entry and cannot invalidate this loop's iterator.
    std::vector<std::pair<int64, Query>> ended;
    for (auto it = queries_.begin(); it != queries_.end();) {
      if (pred(it->second)) {
        ended.emplace_back(it->first, it->second);
        it = queries_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [id, query] : ended) {
      if (query.handler) query.handler->OnQueryCanceled(query.browser, query.browser->GetFrame(query.frame_id), id);
      if (notify) SendResult(query, false, CefString(), kCanceledCode, kCanceledText);
    }
  }

  // Builds the answer in the layout the renderer checks. On success the response goes at index 3;
  // on failure the code goes at 3 and the message at 4.
  void SendResult(const Query& query, bool success, const CefString& response, int code, const CefString& error) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(query_message_);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetInt(0, query.context_id);
    args->SetInt(1, query.request_id);
    args->SetBool(2, success);
    if (success) {
      args->SetString(3, response);
    } else {
      args->SetInt(3, code);
      args->SetString(4, error);
    }
    query.browser->SendProcessMessage(PID_RENDERER, message);
  }

  // Static, so query ids are unique across every browser-side router in the process. Atomic, so
  // increments from different threads cannot collide. Ids start at 1.
  static std::atomic<int64> next_query_id_;
  const std::string query_message_;
  const std::string cancel_message_;
  std::vector<Handler*> handlers_;
  std::map<int64, Query> queries_;
  IMPLEMENT_REFCOUNTING(BrowserSideImpl);
};

std::atomic<int64> BrowserSideImpl::next_query_id_{1};

class CallbackImpl : public CefMessageRouterBrowserSide::Callback {
 public:
  // Holds a reference to the router, which stays alive as long as any handler keeps a callback.
  CallbackImpl(CefRefPtr<BrowserSideImpl> router, int64 query_id) : router_(router), query_id_(query_id) {}

  void Success(const CefString& response) override { Post(true, response, 0, CefString()); }
  void Failure(int error_code, const CefString& error_message) override {
    Post(false, CefString(), error_code, error_message);
  }

 private:
  // Answers must run on the UI thread, where the router's maps are used. Off that thread the
  // answer is posted as a task and arrives after the UI work already queued.
  void Post(bool success, const CefString& response, int code, const CefString& error) {
    CefRefPtr<BrowserSideImpl> router = router_;
    const int64 id = query_id_;
    auto answer = [=] { router->Answer(id, success, response, code, error); };
    if (CefCurrentlyOn(TID_UI)) {
      answer();
    } else {
      CefPostTask(TID_UI, MakeTask(answer));
    }
  }

  CefRefPtr<BrowserSideImpl> router_;
  const int64 query_id_;
  IMPLEMENT_REFCOUNTING(CallbackImpl);
};

void BrowserSideImpl::StartQuery(CefRefPtr<CefBrowser> browser, int context_id, int request_id, int64 frame_id,
                                 const CefString& request, bool persistent) {
  // The query is stored before any handler runs, so a handler that answers synchronously inside
  // OnQuery finds its entry.
  const int64 id = next_query_id_++;
  queries_[id] = Query{browser->GetIdentifier(), browser, frame_id, context_id, request_id, persistent, nullptr};
  CefRefPtr<Callback> callback = new CallbackImpl(this, id);
  CefRefPtr<CefFrame> frame = browser->GetFrame(frame_id);
  // Iterates over a copy so a handler may add or remove handlers from OnQuery. A handler removed
  // meanwhile is skipped by the check below.
  const std::vector<Handler*> handlers = handlers_;
  for (Handler* handler : handlers) {
    if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) continue;  // removed meanwhile
    const bool taken = handler->OnQuery(browser, frame, id, request, persistent, callback);
    auto it = queries_.find(id);
    if (it == queries_.end()) return;  // answered or canceled meanwhile
    // The first handler returning true owns the query, and the handlers after it are not asked.
    if (taken) {
      it->second.handler = handler;
      return;
    }
  }
  // No handler took the query. The page gets the cancel code through onFailure, and Answer erases
  // the entry because a failure always ends a query.
  Answer(id, false, CefString(), kCanceledCode, kCanceledText);
}

// ---- render side ----

class RendererSideImpl;

// The page functions' native code; outlived by nothing that calls it.
class PageFunctions : public CefV8Handler {
 public:
  explicit PageFunctions(RendererSideImpl* router) : router_(router) {}
  // Called from the router's destructor. V8 may keep the functions after the router is gone, and
  // Execute then returns false instead of using the pointer.
  void Detach() { router_ = nullptr; }

  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override;

 private:
  RendererSideImpl* router_;
  IMPLEMENT_REFCOUNTING(PageFunctions);
};

class RendererSideImpl : public CefMessageRouterRendererSide {
 public:
  explicit RendererSideImpl(const CefMessageRouterConfig& config)
      : query_function_(config.js_query_function),
        cancel_function_(config.js_cancel_function),
        query_message_(MessageName(config.js_query_function)),
        cancel_message_(MessageName(config.js_cancel_function)),
        functions_(new PageFunctions(this)) {}
  ~RendererSideImpl() override { functions_->Detach(); }

  // A context this router never registered gets 0. Counting with context id 0 would instead match
  // every query, as happens for a null context.
  int GetPendingCount(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) override {
    const int context_id = context ? ContextId(context) : 0;
    if (context && !context_id) return 0;
    return static_cast<int>(std::count_if(pending_.begin(), pending_.end(), [&](const auto& entry) {
      return (!browser || entry.second.browser_id == browser->GetIdentifier()) &&
             (!context_id || entry.second.context_id == context_id);
    }));
  }

  // Context ids start at 1 and are never reused, and 0 means unknown throughout this class. A
  // context already registered is left alone, so its functions are installed only once.
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) override {
    if (!context || ContextId(context)) return;
    contexts_.emplace_back(context, next_context_id_++);
    // The context is entered only so the functions can be set on its global object. It is exited
    // only if entering succeeded.
    const bool entered = context->Enter();
    CefRefPtr<CefV8Value> window = context->GetGlobal();
    for (const CefString& name : {query_function_, cancel_function_})
      window->SetValue(name, CefV8Value::CreateFunction(name, functions_), V8_PROPERTY_ATTRIBUTE_NONE);
    if (entered) context->Exit();
  }

  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) override {
    const int context_id = context ? ContextId(context) : 0;
    if (!context_id) return;
    contexts_.erase(std::remove_if(contexts_.begin(), contexts_.end(),
                                   [&](const auto& entry) { return entry.second == context_id; }),
                    contexts_.end());
    // All pending queries of the released context are dropped. If there were any, one cancel with
    // request id 0 tells the browser side to end them all.
    bool had_pending = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.context_id == context_id) {
        had_pending = true;
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    if (had_pending && browser) SendCancel(browser, context_id, 0);
  }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    // Only answers arrive here; a message with the cancel name is not handled and returns false.
    if (!browser || !message || message->GetName().ToString() != query_message_) return false;
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    if (!HasTypes(args, {VTYPE_INT, VTYPE_INT, VTYPE_BOOL})) return true;
    // An answer is used only when its request id, context id and browser all match a pending
    // query. A stale answer, for example one for a released context, is swallowed.
    auto it = pending_.find(args->GetInt(1));
    if (it == pending_.end() || it->second.context_id != args->GetInt(0) ||
        it->second.browser_id != browser->GetIdentifier())
      return true;
    Pending query = it->second;
    const bool success = args->GetBool(2);
    if (!success || !query.persistent) pending_.erase(it);
    // The entry is updated before this check, so an answer for a context that is no longer valid
    // still ends a non-persistent query.
    if (!query.context->IsValid()) return true;
    CefV8ValueList call;
    CefRefPtr<CefV8Value> function;
    // An answer whose arguments have the wrong types leaves `function` empty, so no page callback
    // runs.
    if (success && HasTypes(args, {VTYPE_INT, VTYPE_INT, VTYPE_BOOL, VTYPE_STRING})) {
      function = query.on_success;
      call.push_back(CefV8Value::CreateString(args->GetString(3)));
    } else if (!success && HasTypes(args, {VTYPE_INT, VTYPE_INT, VTYPE_BOOL, VTYPE_INT, VTYPE_STRING})) {
      function = query.on_failure;
      call.push_back(CefV8Value::CreateInt(args->GetInt(3)));
      call.push_back(CefV8Value::CreateString(args->GetString(4)));
    }
    if (function && function->IsFunction()) function->ExecuteFunctionWithContext(query.context, nullptr, call);
    return true;
  }

  // The page functions; they set `exception` for wrong arguments.
  void Query(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception) {
    CefRefPtr<CefV8Value> options = arguments.size() == 1 ? arguments[0] : nullptr;
    CefRefPtr<CefV8Value> request = options && options->IsObject() ? options->GetValue("request") : nullptr;
    if (!request || !request->IsString()) {
      exception = "Invalid arguments: " + query_function_.ToString() + " takes one object with a string 'request'";
      return;
    }
    CefRefPtr<CefV8Value> persistent = options->GetValue("persistent");
    CefRefPtr<CefV8Value> on_success = options->GetValue("onSuccess");
    CefRefPtr<CefV8Value> on_failure = options->GetValue("onFailure");
    // Each optional field may be undefined or of its own type; anything else sets the exception
    // and sends nothing.
    if (!(persistent->IsUndefined() || persistent->IsBool()) || !(on_success->IsUndefined() || on_success->IsFunction()) ||
        !(on_failure->IsUndefined() || on_failure->IsFunction())) {
      exception = "Invalid arguments: 'persistent' must be a bool, 'onSuccess' and 'onFailure' functions";
      return;
    }
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    const int context_id = context ? ContextId(context) : 0;
    CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
    CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
    if (!context_id || !browser || !frame) {
      exception = "The page cannot send queries";
      return;
    }
    // Request ids count up from 1 per render-side router. The id is returned to the page, which
    // passes it to the cancel function.
    const int request_id = next_request_id_++;
    pending_[request_id] = Pending{browser->GetIdentifier(), context_id, context, on_success, on_failure,
                                   persistent->GetBoolValue()};
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(query_message_);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetInt(0, context_id);
    args->SetInt(1, request_id);
    args->SetDouble(2, static_cast<double>(frame->GetIdentifier()));
    args->SetString(3, request->GetStringValue());
    args->SetBool(4, persistent->GetBoolValue());
    // If the message cannot be sent, the entry is dropped at once, but the id is still returned,
    // so the page never gets a callback for it.
    if (!browser->SendProcessMessage(PID_BROWSER, message)) pending_.erase(request_id);
    retval = CefV8Value::CreateInt(request_id);
    return;
  }

  void CancelQuery(const CefV8ValueList& arguments, CefString& exception) {
    // Needs exactly one integer argument, the id the query function returned.
    if (arguments.size() != 1 || !arguments[0]->IsInt()) {
      exception = "Invalid arguments: " + cancel_function_.ToString() + " takes one query id";
      return;
    }
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    const int context_id = context ? ContextId(context) : 0;
    auto it = pending_.find(arguments[0]->GetIntValue());
    // Only a query of the calling context can be canceled. Unknown ids and ids of other contexts
    // are ignored without an exception.
    if (!context_id || it == pending_.end() || it->second.context_id != context_id) return;
    pending_.erase(it);
    if (CefRefPtr<CefBrowser> browser = context->GetBrowser()) SendCancel(browser, context_id, arguments[0]->GetIntValue());
    return;
  }

  const CefString& query_function() const { return query_function_; }
  const CefString& cancel_function() const { return cancel_function_; }

 private:
  struct Pending {
    int browser_id;
    int context_id;
    CefRefPtr<CefV8Context> context;
    CefRefPtr<CefV8Value> on_success;
    CefRefPtr<CefV8Value> on_failure;
    bool persistent;
  };

  // Compares with IsSame rather than pointer equality, because distinct CefV8Context objects can
  // refer to one context.
  int ContextId(const CefRefPtr<CefV8Context>& context) const {
    for (const auto& [known, id] : contexts_)
      if (known->IsSame(context)) return id;
    return 0;
  }

  void SendCancel(const CefRefPtr<CefBrowser>& browser, int context_id, int request_id) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(cancel_message_);
    message->GetArgumentList()->SetInt(0, context_id);
    message->GetArgumentList()->SetInt(1, request_id);
    browser->SendProcessMessage(PID_BROWSER, message);
  }

  const CefString query_function_;
  const CefString cancel_function_;
  const std::string query_message_;
  const std::string cancel_message_;
  CefRefPtr<PageFunctions> functions_;
  // Keeps each registered context referenced until OnContextReleased; the int is the id sent in
  // messages.
  std::vector<std::pair<CefRefPtr<CefV8Context>, int>> contexts_;
  std::map<int, Pending> pending_;  // by request id
  int next_context_id_ = 1;
  int next_request_id_ = 1;
  IMPLEMENT_REFCOUNTING(RendererSideImpl);
};

// Returns false for unknown names or after Detach. For a known name it returns true even when
// `exception` was set.
bool PageFunctions::Execute(const CefString& name,
                            CefRefPtr<CefV8Value>,
                            const CefV8ValueList& arguments,
                            CefRefPtr<CefV8Value>& retval,
                            CefString& exception) {
  if (!router_) return false;
  if (name == router_->query_function()) {
    router_->Query(arguments, retval, exception);
  } else if (name == router_->cancel_function()) {
    router_->CancelQuery(arguments, exception);
  } else {
    return false;
  }
  return true;
}

}  // namespace
}  // namespace cef_internal

CefRefPtr<CefMessageRouterBrowserSide> CefMessageRouterBrowserSide::Create(const CefMessageRouterConfig& config) {
  return new cef_internal::BrowserSideImpl(config);
}

CefRefPtr<CefMessageRouterRendererSide> CefMessageRouterRendererSide::Create(const CefMessageRouterConfig& config) {
  return new cef_internal::RendererSideImpl(config);
}
