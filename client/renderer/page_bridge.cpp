/*
 * Shared helpers for the render-process page bridges. They define window functions served by a V8
 * handler, pull the page function name out of a process message, and call a registered page
 * function inside its own context. BridgeHandler's registry is filled by Register from the current
 * context and emptied per context by ReleaseContext. CallRegisteredFunction looks entries up by
 * name and browser id. Debug text is masked before output.
 */
#include "renderer/page_bridge.h"

#include <windows.h>

#include "base/HeldSecrets.h"
#include "base/LogMask.h"
#include "browser/value_conversion.h"

namespace page_bridge {

void DebugOutput(const std::string& text) {
  OutputDebugStringW(CefString(MaskHeldSecrets(text)).ToWString().c_str());
}

void DefineWindowFunction(CefRefPtr<CefV8Context> context, const char* name, CefRefPtr<CefV8Handler> handler) {
  context->GetGlobal()->SetValue(name, CefV8Value::CreateFunction(name, handler), V8_PROPERTY_ATTRIBUTE_NONE);
}

std::optional<std::string> PageFunctionName(CefRefPtr<CefProcessMessage> message, const char* prefix) {
  const std::string name = message->GetName().ToString();
  DebugOutput("call js :" + name + "\r\n");
  const std::string head(prefix);
  // This rejects any name that does not begin with the prefix, including names shorter than it.
  if (name.compare(0, head.size(), head) != 0) return std::nullopt;
  // The search starts after the prefix, so a colon inside the prefix itself, as in "wechat:on", is
  // skipped. A name ending in ":" gives an empty fn.
  const size_t colon = name.find(':', head.size());
  if (colon == std::string::npos) return std::nullopt;
  return name.substr(colon + 1);
}

bool CallRegisteredFunction(const JsFunctionRegistry& registry,
                            const std::string& fn,
                            CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefProcessMessage> message,
                            const std::function<void(const PageCallOutcome&)>& report) {
  const JsFunctionRegistry::Entry* entry = registry.Find(fn, browser->GetIdentifier());
  if (!entry) return false;
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  // The outcome starts as failed, with its arguments already masked, so a context that cannot be
  // entered reports a failure without ever calling.
  PageCallOutcome outcome{false, MaskSecrets(ListToJson(list).ToString()), std::string()};
  // Objects and arrays can only be made inside an entered context.
  if (entry->context->Enter()) {
    CefV8ValueList arguments;
    ListToV8Arguments(list, arguments);
    // A null receiver is passed, and a null result counts as failure.
    outcome.succeeded = entry->function->ExecuteFunctionWithContext(entry->context, nullptr, arguments) != nullptr;
    entry->context->Exit();
  }
  if (!outcome.succeeded && entry->function->HasException())
    outcome.exception = MaskSecrets(entry->function->GetException()->GetMessage().ToString());
  report(outcome);
  if (outcome.succeeded) DebugOutput("call js success: " + fn + " \r\n");
  return outcome.succeeded;
}

void BridgeHandler::ReleaseContext(CefRefPtr<CefV8Context> context) {
  // EraseContext calls LogReleased once for each key it erases.
  registry_.EraseContext(context, [this](const JsFunctionRegistry::Key& key) { LogReleased(key); });
}

int BridgeHandler::Register(const std::string& name, CefRefPtr<CefV8Value> function) {
  // This reads the current context, so it works only while V8 is running a call into the handler.
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  const int browser_id = context->GetBrowser()->GetIdentifier();
  registry_.Insert(name, browser_id, context, function);
  return browser_id;
}

}  // namespace page_bridge
