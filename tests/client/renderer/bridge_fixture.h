// A render process running the real application object (with both page
// bridges) on the CEF stand-in, and what the tests need around it: pages,
// page calls and registrations, messages, records and debugger output.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "browser/value_conversion.h"
#include "cef/testing/cef_driver.h"
#include "renderer/client_app_renderer.h"
#include "win32/testing/debug_output_driver.h"

namespace bridge_test {

// Script values as text: strings quoted, arrays [..], objects {k:v,..}.
inline std::string Describe(CefRefPtr<CefV8Value> value) {
  if (!value) return "none";
  if (value->IsUndefined()) return "undefined";
  if (value->IsNull()) return "null";
  if (value->IsBool()) return value->GetBoolValue() ? "true" : "false";
  if (value->IsInt()) return std::to_string(value->GetIntValue());
  if (value->IsDouble()) return std::to_string(value->GetDoubleValue());
  if (value->IsString()) return "'" + value->GetStringValue().ToString() + "'";
  if (value->IsFunction()) return "function";
  std::string text;
  if (value->IsArray()) {
    for (int i = 0; i < value->GetArrayLength(); ++i) text += (i ? "," : "") + Describe(value->GetValue(i));
    return "[" + text + "]";
  }
  std::vector<CefString> keys;
  value->GetKeys(keys);
  for (size_t i = 0; i < keys.size(); ++i)
    text += (i ? "," : "") + keys[i].ToString() + ":" + Describe(value->GetValue(keys[i]));
  return "{" + text + "}";
}

class BridgeTest : public ::testing::Test {
 public:
  void SetUp() override {
    app_ = new common::ClientAppRenderer();
    render_ = cef::testing::StartRenderProcess(app_.get());
  }

  // A browser of the render process showing `url`, with a script context.
  int OpenPage(const std::string& url) {
    const int browser = cef::testing::CreateBrowser(render_, url);
    cef::testing::CreateContext(browser);
    cef::testing::PumpUntilIdle();
    return browser;
  }

  // A page function that logs "<tag>(<arguments>)" into calls_ and returns
  // undefined, or throws `throws`. Needs an entered context.
  CefRefPtr<CefV8Value> PageFunction(const std::string& tag, std::optional<std::string> throws = std::nullopt) {
    std::vector<std::string>* calls = &calls_;
    return cef::testing::CreatePageFunction(
        tag,
        [calls, tag](const CefV8ValueList& arguments) {
          std::string text;
          for (size_t i = 0; i < arguments.size(); ++i) text += (i ? "," : "") + Describe(arguments[i]);
          calls->push_back(tag + "(" + text + ")");
          return nullptr;
        },
        throws);
  }

  // The page runs window.<function>(arguments); the result as text ("none"
  // when the function is missing or threw).
  std::string Call(int browser, const std::string& function, cef::testing::PageArguments arguments, int64 frame = 0) {
    auto call = cef::testing::CallPageFunction(browser, function, arguments, frame);
    cef::testing::PumpUntilIdle();
    return call->ran ? Describe(call->result) : "missing";
  }

  // The page registers a logging function under `name` as registerKsFunc(name, fn).
  std::string Register(int browser, const std::string& name, const std::string& tag,
                       std::optional<std::string> throws = std::nullopt) {
    return Call(browser, "registerKsFunc", [=] {
      return CefV8ValueList{CefV8Value::CreateString(name), PageFunction(tag, throws)};
    });
  }

  // The render process receives the message with its arguments (a JSON
  // array) from the browser process; true when somebody took it.
  bool Dispatch(int browser, const std::string& name, const std::string& json_arguments = "[]") {
    return app_->OnProcessMessageReceived(cef::testing::RenderSide(browser), PID_BROWSER,
                                          Message(name, json_arguments));
  }

  static CefRefPtr<CefProcessMessage> Message(const std::string& name, const std::string& json_arguments) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    CefRefPtr<CefListValue> parsed = JsonToList(json_arguments);
    for (size_t i = 0; parsed && i < parsed->GetSize(); ++i)
      message->GetArgumentList()->SetValue(i, parsed->GetValue(i));
    return message;
  }

  // Messages the render side sent to the browser process with that name.
  static int SentToBrowser(const std::string& name, int browser) {
    int count = 0;
    for (const auto& delivery : cef::testing::Deliveries())
      count += delivery.target == PID_BROWSER && delivery.name == name && delivery.browser_id == browser;
    return count;
  }

  // Messages of this severity from that source file.
  std::vector<std::string> Records(google::LogSeverity severity, const std::string& file) const {
    std::vector<std::string> texts;
    for (const auto& record : logs_.Records())
      if (record.severity == severity && record.file == file) texts.push_back(record.message);
    return texts;
  }

  cef::testing::ScopedCef cef_;
  test_support::LogCapture logs_;
  win32::testing::DebugOutputCapture debug_;
  CefRefPtr<common::ClientAppRenderer> app_;
  int render_ = 0;
  std::vector<std::string> calls_;
};

}  // namespace bridge_test
