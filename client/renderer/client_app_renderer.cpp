/*
 * Fans each render-process event out first to the message router's renderer side and then to every
 * delegate in the set. It also reports changes in the focused node's editability to the browser
 * process. The router is created in OnWebKitInitialized, so context and message events before then
 * reach only the delegates. For load handlers and process messages the first taker wins: the
 * router first, then the delegates in set order.
 */
#include "renderer/client_app_renderer.h"

namespace common {

// Argument 0 of this message is the bool, and the browser side must listen under this exact name.
const char kFocusedNodeChangedMessage[] = "ClientRenderer.FocusedNodeChanged";

void ClientAppRenderer::Delegate::OnRenderThreadCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefListValue>) {}
void ClientAppRenderer::Delegate::OnWebKitInitialized(CefRefPtr<ClientAppRenderer>) {}
void ClientAppRenderer::Delegate::OnBrowserCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>) {}
void ClientAppRenderer::Delegate::OnBrowserDestroyed(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>) {}
CefRefPtr<CefLoadHandler> ClientAppRenderer::Delegate::GetLoadHandler(CefRefPtr<ClientAppRenderer>) {
  return nullptr;
}
void ClientAppRenderer::Delegate::OnContextCreated(CefRefPtr<ClientAppRenderer>,
                                                   CefRefPtr<CefBrowser>,
                                                   CefRefPtr<CefFrame>,
                                                   CefRefPtr<CefV8Context>) {}
void ClientAppRenderer::Delegate::OnContextReleased(CefRefPtr<ClientAppRenderer>,
                                                    CefRefPtr<CefBrowser>,
                                                    CefRefPtr<CefFrame>,
                                                    CefRefPtr<CefV8Context>) {}
void ClientAppRenderer::Delegate::OnUncaughtException(CefRefPtr<ClientAppRenderer>,
                                                      CefRefPtr<CefBrowser>,
                                                      CefRefPtr<CefFrame>,
                                                      CefRefPtr<CefV8Context>,
                                                      CefRefPtr<CefV8Exception>,
                                                      CefRefPtr<CefV8StackTrace>) {}
bool ClientAppRenderer::Delegate::OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>,
                                                           CefRefPtr<CefBrowser>,
                                                           CefProcessId,
                                                           CefRefPtr<CefProcessMessage>) {
  // Declining lets the message pass on to the next delegate.
  return false;
}

// The delegates are fixed here; the member is const, so none can be added later.
ClientAppRenderer::ClientAppRenderer(DelegateSet delegates) : delegates_(std::move(delegates)) {}

void ClientAppRenderer::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  for (const auto& delegate : delegates_) delegate->OnRenderThreadCreated(this, extra_info);
}

void ClientAppRenderer::OnWebKitInitialized() {
  // The default configuration matches the browser side.
  CefMessageRouterConfig config;
  // Until this runs, message_router_ is null and the checks below skip it.
  message_router_ = CefMessageRouterRendererSide::Create(config);
  for (const auto& delegate : delegates_) delegate->OnWebKitInitialized(this);
}

void ClientAppRenderer::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  for (const auto& delegate : delegates_) delegate->OnBrowserCreated(this, browser);
}

void ClientAppRenderer::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  for (const auto& delegate : delegates_) delegate->OnBrowserDestroyed(this, browser);
}

CefRefPtr<CefLoadHandler> ClientAppRenderer::GetLoadHandler() {
  for (const auto& delegate : delegates_) {
    CefRefPtr<CefLoadHandler> handler = delegate->GetLoadHandler(this);
    // Only the first non-null handler is used. The set orders delegates by pointer, so which
    // delegate wins does not follow the order they were added in.
    if (handler) return handler;
  }
  return nullptr;
}

void ClientAppRenderer::OnContextCreated(CefRefPtr<CefBrowser> browser,
                                         CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefV8Context> context) {
  // The router handles the context before the delegates, so its page-side query function already
  // exists when they run.
  if (message_router_) message_router_->OnContextCreated(browser, frame, context);
  for (const auto& delegate : delegates_) delegate->OnContextCreated(this, browser, frame, context);
}

void ClientAppRenderer::OnContextReleased(CefRefPtr<CefBrowser> browser,
                                          CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefV8Context> context) {
  // The router lets go of the context before the delegates do, mirroring the creation order.
  if (message_router_) message_router_->OnContextReleased(browser, frame, context);
  for (const auto& delegate : delegates_) delegate->OnContextReleased(this, browser, frame, context);
}

void ClientAppRenderer::OnUncaughtException(CefRefPtr<CefBrowser> browser,
                                            CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefV8Context> context,
                                            CefRefPtr<CefV8Exception> exception,
                                            CefRefPtr<CefV8StackTrace> stackTrace) {
  // Every delegate sees the exception; there is no short-circuit.
  for (const auto& delegate : delegates_)
    delegate->OnUncaughtException(this, browser, frame, context, exception, stackTrace);
}

void ClientAppRenderer::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame>,
                                             CefRefPtr<CefDOMNode> node) {
  // A null node counts as not editable.
  const bool is_editable = node && node->IsEditable();
  // Only changes are sent, and the remembered value starts at false. Focusing two text fields in a
  // row sends one true; moving on to a button then sends one false. The value is shared by all
  // browsers of this object, so switching between browsers can also count as a change.
  if (is_editable == last_node_is_editable_) return;
  last_node_is_editable_ = is_editable;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kFocusedNodeChangedMessage);
  message->GetArgumentList()->SetBool(0, is_editable);
  browser->SendProcessMessage(PID_BROWSER, message);
}

bool ClientAppRenderer::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                 CefProcessId source_process,
                                                 CefRefPtr<CefProcessMessage> message) {
  // A message the router takes never reaches the delegates. After that, the first delegate that
  // returns true stops the loop.
  if (message_router_ && message_router_->OnProcessMessageReceived(browser, source_process, message)) return true;
  for (const auto& delegate : delegates_)
    if (delegate->OnProcessMessageReceived(this, browser, source_process, message)) return true;
  return false;
}

}  // namespace common
