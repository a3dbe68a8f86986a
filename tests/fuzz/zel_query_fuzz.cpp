// The workbench's query handler on any page text: it never crashes, refuses
// every text that is no JSON object with a string "type" and, when it takes
// a query, makes one delegate call and answers "<type> success." once.
//
// Input: the request text, as the workbench main frame sends it.

#include <glog/logging.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "RecordingDelegate.h"
#include "browser/zel_msg_handler.h"
#include "cef/testing/cef_driver.h"
#include "include/cef_parser.h"
#include "services/ServiceUrls.h"

namespace {

class Answers : public CefMessageRouterBrowserSide::Callback {
 public:
  void Success(const CefString& response) override { texts.push_back("success " + response.ToString()); }
  void Failure(int error_code, const CefString& error_message) override {
    texts.push_back("failure " + std::to_string(error_code) + " " + error_message.ToString());
  }
  std::vector<std::string> texts;
  IMPLEMENT_REFCOUNTING(Answers);
};

// CEF and a workbench browser, for the whole run.
cef::testing::ScopedCef* g_cef = nullptr;

CefRefPtr<CefBrowser> Workbench() {
  static CefRefPtr<CefBrowser> browser = [] {
    FLAGS_minloglevel = google::GLOG_ERROR;
    g_cef = new cef::testing::ScopedCef();
    const int render = cef::testing::StartRenderProcess(nullptr);
    const int id = cef::testing::CreateBrowser(render, GetServiceBaseUrl() + "workbench/");
    cef::testing::PumpUntilIdle();
    return cef::testing::BrowserSide(id);
  }();
  return browser;
}

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CefRefPtr<CefBrowser> browser = Workbench();
  workbench_test::RecordingDelegate delegate;
  delegate.workbench = browser->GetIdentifier();
  std::unique_ptr<CefMessageRouterBrowserSide::Handler> handler(zel::CreateHandler(&delegate));
  CefRefPtr<Answers> answers = new Answers();
  const bool taken = handler->OnQuery(browser, browser->GetMainFrame(), 1, text, false, answers);

  CefRefPtr<CefValue> value = CefParseJSON(CefString(text), JSON_PARSER_RFC);
  const bool request = value && value->GetType() == VTYPE_DICTIONARY &&
                       value->GetDictionary()->GetType("type") == VTYPE_STRING;
  if (!taken) {
    if (!delegate.calls.empty() || !answers->texts.empty()) Fail("refused, but something happened", text);
    return 0;
  }
  if (!request) Fail("taken without a string type", text);
  const std::string type = value->GetDictionary()->GetString("type").ToString();
  // The screen capture of the stand-in is cancelled: taken, not answered.
  if (type == "screenShot") {
    if (!delegate.calls.empty() || !answers->texts.empty()) Fail("an unanswered capture did something", text);
    return 0;
  }
  if (delegate.calls.size() != 1) Fail("taken without exactly one delegate call", text);
  if (answers->texts != std::vector<std::string>{"success " + type + " success."}) Fail("wrong answer", text);
  return 0;
}
