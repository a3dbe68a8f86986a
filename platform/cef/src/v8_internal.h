// Script contexts and page functions, created by the render side and the
// test driver.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "include/cef_v8.h"

namespace cef_internal {

// Body of a page script function: gives its result (null for undefined), or
// sets `thrown` to the message of the Error it throws.
using ScriptBody = std::function<CefRefPtr<CefV8Value>(CefRefPtr<CefV8Value> self,
                                                       const CefV8ValueList& arguments,
                                                       std::optional<std::string>& thrown)>;

// Needs an entered context, like every function.
CefRefPtr<CefV8Value> CreateScriptFunction(const CefString& name, ScriptBody body);

// A new context with an empty window object.
CefRefPtr<CefV8Context> CreateV8Context(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
// Ends the context: it and everything created in it turn invalid.
void InvalidateV8Context(CefV8Context* context);

}  // namespace cef_internal
