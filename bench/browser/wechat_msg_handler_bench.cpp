// The web-WeChat query handler on a "WxGotMsg" of 1,000 message entries
// shaped like the page script's own, logging as the program does, against
// jsoncpp parsing and writing the same text.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "DeploymentSettings.h"
#include "base/log.h"
#include "JsoncppBaseline.h"
#include "browser/wechat_msg_handler.h"
#include "cef/testing/cef_driver.h"
#include "include/cef_parser.h"
#include "win32/testing/temp_dir.h"
#include "win32/testing/env_driver.h"

namespace {

// 1,000 copies of the fixture's group-text entry, each with its own id,
// text and times.
std::string MessageBatch() {
  // If the fixture file is missing, the text is empty, the parse fails and an empty batch is
  // returned.
  std::ifstream in(std::string(ZEL_SCRIPT_CONTRACT_DIR) + "/page_queries.json", std::ios::binary);
  const std::string fixtures((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each container is held while a reference into it is used.
  CefRefPtr<CefValue> all = CefParseJSON(fixtures, JSON_PARSER_RFC);
  // Each step is null-checked. A missing dictionary, list or entry returns an empty string, which
  // the handler benchmark reports as "no fixture".
  CefRefPtr<CefDictionaryValue> texts = all ? all->GetDictionary() : nullptr;
  if (!texts) return std::string();
  CefRefPtr<CefValue> request =
      CefParseJSON(texts->GetString("WxGotMsg group text mentioning the own group name"), JSON_PARSER_RFC);
  CefRefPtr<CefDictionaryValue> query_fixture = request ? request->GetDictionary() : nullptr;
  CefRefPtr<CefListValue> entries = query_fixture ? query_fixture->GetList("values") : nullptr;
  CefRefPtr<CefDictionaryValue> entry = entries ? entries->GetDictionary(0) : nullptr;
  if (!entry) return std::string();
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (int i = 0; i < 1000; ++i) {
    // Copy(false) keeps empty children, so each copy has every member of the fixture entry.
    CefRefPtr<CefDictionaryValue> copy = entry->Copy(false);
    copy->SetString("MsgId", std::to_string(4839201746352810000LL + i));
    copy->SetString("MsgContent", entry->GetString("MsgContent").ToString() + " #" + std::to_string(i));
    // ReceivedTime is set as a double because milliseconds such as 1714960818000 are far past the
    // int range, while the CreateTime seconds fit.
    copy->SetInt("CreateTime", 1714960700 + i);
    copy->SetDouble("ReceivedTime", 1714960818000.0 + i);
    list->SetDictionary(static_cast<size_t>(i), copy);
  }
  CefRefPtr<CefDictionaryValue> query = CefDictionaryValue::Create();
  query->SetString("type", "WxGotMsg");
  query->SetList("values", list);
  CefRefPtr<CefValue> root = CefValue::Create();
  root->SetDictionary(query);
  return CefWriteJSON(root, JSON_WRITER_DEFAULT).ToString();
}

// Built on first use and shared by both benchmarks, so jsoncpp parses exactly the text the handler
// gets.
const std::string& Batch() {
  static const std::string batch = MessageBatch();
  return batch;
}

// Ignores every callback but OnGotMessages, keeping the length of the JSON handed on so the loop
// can pass it to DoNotOptimize.
class TakingDelegate : public WechatDelegate {
 public:
  void OnWechatLogin(CefRefPtr<CefBrowser>, const CefString&, const CefString&, const CefString&) override {}
  void OnWechatLogout(const CefString&) override {}
  void OnSwitchContact(const CefString&) override {}
  void OnGotMessages(const CefString& json) override { size = json.length(); }
  void OpenPopup(const CefString&) override {}
  void OnJumpError(bool, bool) override {}
  void OnGroupMessageLog(const CefString&, int, int) override {}
  size_t size = 0;
};

// Drops both success and failure; refcounted so that a CefRefPtr can own it.
class Answer : public CefMessageRouterBrowserSide::Callback {
 public:
  void Success(const CefString&) override {}
  void Failure(int, const CefString&) override {}
  IMPLEMENT_REFCOUNTING(Answer);
};

void BM_WechatHandler_GotMessages(benchmark::State& state) {
  // Log files in a data folder of their own, as the program writes them.
  static win32::testing::TempDir dir;
  static win32::testing::EnvScope data_home("XDG_DATA_HOME", dir.Path("data").c_str());
  static const bool logging = (InitLogging(), true);
  (void)logging;
  cef::testing::ScopedCef cef;
  // The browser's URL is built from WECHAT_ORIGIN_1.
  const int id = cef::testing::CreateBrowser(cef::testing::StartRenderProcess(nullptr),
                                             std::string(WECHAT_ORIGIN_1) + "?lang=zh_CN");
  CefRefPtr<CefBrowser> browser = cef::testing::BrowserSide(id);
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  TakingDelegate delegate;
  wechat::Handler handler(&delegate);
  CefRefPtr<Answer> answer = new Answer();
  if (Batch().empty()) {
    state.SkipWithError("no fixture");
    return;
  }
  // The request is converted to a CefString once, outside the loop, so the conversion is not
  // timed.
  const CefString request(Batch());
  for (auto _ : state) {
    // The query id is 1 and the query is not persistent. A false return marks the run as failed
    // but does not stop the loop.
    if (!handler.OnQuery(browser, frame, 1, request, false, answer.get())) state.SkipWithError("not handled");
    benchmark::DoNotOptimize(delegate.size);
  }
  // Bytes are counted per batch, as in the jsoncpp benchmark, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Batch().size()));
  cef::testing::DestroyBrowser(id);
  // Pumps after destroying the browser so CEF's pending work finishes before ScopedCef ends.
  cef::testing::PumpUntilIdle();
}
BENCHMARK(BM_WechatHandler_GotMessages)->Unit(benchmark::kMillisecond);

void BM_Jsoncpp_ParseAndWrite(benchmark::State& state) { JsoncppParseAndWrite(state, Batch()); }
BENCHMARK(BM_Jsoncpp_ParseAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
