// The web-WeChat query handler on any page text: no crash; a query is
// answered at most once and only when taken; the window hears of it only
// then (a jump error aside), and the texts it gets hold the request's values.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <glog/logging.h>

#include "DeploymentSettings.h"
#include "browser/wechat_msg_handler.h"
#include "cef/testing/cef_driver.h"
#include "include/cef_parser.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

class CountingDelegate : public WechatDelegate {
 public:
  void OnWechatLogin(CefRefPtr<CefBrowser>, const CefString&, const CefString&, const CefString&) override { ++calls; }
  void OnWechatLogout(const CefString&) override { ++calls; }
  void OnSwitchContact(const CefString& json) override { Text(json); }
  void OnGotMessages(const CefString& json) override { Text(json); }
  void OnDownload(const CefString&) override { ++calls; }
  void OpenPopup(const CefString&) override { ++calls; }
  void OnJumpError(bool, bool) override {
    ++calls;
    jump_error = true;
  }
  void OnGroupMessageLog(const CefString&, int, int) override { ++calls; }

  void Text(const CefString& json) {
    ++calls;
    text = json;
  }

  int calls = 0;
  bool jump_error = false;
  CefString text;
};

class CountingCallback : public CefMessageRouterBrowserSide::Callback {
 public:
  void Success(const CefString&) override { ++answers; }
  void Failure(int, const CefString&) override { ++answers; }
  int answers = 0;
  IMPLEMENT_REFCOUNTING(CountingCallback);
};

// A web-WeChat main frame on the CEF stand-in, made once.
CefRefPtr<CefBrowser> WechatBrowser() {
  static CefRefPtr<CefBrowser> browser = [] {
    // Records are still written (and masked), but not shown.
    FLAGS_minloglevel = google::GLOG_WARNING;
    static cef::testing::ScopedCef cef;
    const int id = cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr),
                                               std::string(WECHAT_ORIGIN_1) + "?lang=zh_CN");
    return cef::testing::BrowserSide(id);
  }();
  return browser;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CefRefPtr<CefBrowser> browser = WechatBrowser();
  CountingDelegate delegate;
  wechat::Handler handler(&delegate);
  CefRefPtr<CountingCallback> callback = new CountingCallback();
  const bool handled = handler.OnQuery(browser, browser->GetMainFrame(), 1, CefString(text), false, callback.get());

  if (callback->answers > 1) Fail("answered twice", text);
  if (!handled && callback->answers) Fail("answered without taking it", text);
  if (delegate.calls > 1) Fail("the window heard of it twice", text);
  if (!handled && delegate.calls && !delegate.jump_error) Fail("the window heard of a refused query", text);
  if (!delegate.text.empty()) {
    CefRefPtr<CefValue> request = CefParseJSON(CefString(text), JSON_PARSER_RFC);
    CefRefPtr<CefValue> given = CefParseJSON(delegate.text, JSON_PARSER_RFC);
    CefRefPtr<CefDictionaryValue> dict = request ? request->GetDictionary() : nullptr;
    if (!dict || !given || !given->IsEqual(dict->GetValue("values"))) Fail("the window got other values", text);
  }
  return 0;
}
