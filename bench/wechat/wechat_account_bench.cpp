// The account's intake of a "WxGotMsg" list of 1,000 texts whose contacts
// have their dialog ids (channel id and login set), up to the push's request
// body, against jsoncpp parsing and writing the same text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "JsoncppBaseline.h"
#include "app/MainContext.h"
#include "browser/BrowserFileDownloader.h"
#include "browser/value_conversion.h"
#include "include/cef_parser.h"
#include "services/ServiceUrls.h"
#include "support/contract_texts.h"
#include "support/null_application.h"
#include "wechat/WechatAccount.h"

namespace {

constexpr int kEntries = 1000;

// The text entries of the page script's fixture.
std::vector<CefRefPtr<CefDictionaryValue>> FixtureTexts() {
  std::vector<CefRefPtr<CefDictionaryValue>> entries;
  for (const auto& [name, text] : client_test::ContractTexts("page_queries.json")) {
    if (name.rfind("WxGotMsg", 0) != 0) continue;
    CefRefPtr<CefValue> query = CefParseJSON(text, JSON_PARSER_RFC);
    CefRefPtr<CefDictionaryValue> dict = query ? query->GetDictionary() : nullptr;
    CefRefPtr<CefListValue> values = dict ? dict->GetList("values") : nullptr;
    for (size_t i = 0; values && i < values->GetSize(); ++i) {
      CefRefPtr<CefDictionaryValue> entry = values->GetDictionary(i);
      // A copy of its own: the entry is valid only while its list is held.
      if (entry && entry->GetString("MsgType") == "text") entries.push_back(entry->Copy(false));
    }
  }
  return entries;
}

// 1,000 copies of those entries in turn, each with its own id, text and time.
std::string MessageList(const std::vector<CefRefPtr<CefDictionaryValue>>& fixtures) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (int i = 0; i < kEntries && !fixtures.empty(); ++i) {
    CefRefPtr<CefDictionaryValue> entry = fixtures[i % fixtures.size()]->Copy(false);
    entry->SetString("MsgId", std::to_string(4839201746352810000LL + i));
    entry->SetString("MsgContent", entry->GetString("MsgContent").ToString() + " #" + std::to_string(i));
    entry->SetInt("CreateTime", 1714960700 + i);
    list->SetDictionary(static_cast<size_t>(i), entry);
  }
  return ListToJson(list).ToString();
}

// Keeps the last push body and answers every request once the intake is done.
class RecordingClient : public IAsyncHttpClient {
 public:
  int Request(const HttpRequest& request, IEventReceiver* receiver) override {
    if (request.url == m_pushUrl) {
      lastBody = request.post;
      ++pushes;
    }
    open.push_back({next, receiver});
    return next++;
  }
  void CancelReceiver(IEventReceiver* receiver) override {
    for (auto& o : open)
      if (o.second == receiver) o.second = nullptr;
  }
  void AnswerAll() {
    HttpResponse response;
    response.code = 0;
    response.elapsedMs = 1;
    response.body = R"({"error_code":0})";
    std::vector<std::pair<int, IEventReceiver*>> now;
    now.swap(open);
    for (const auto& [id, receiver] : now)
      if (receiver) receiver->OnRequestComplete(id, &response);
  }

  std::string lastBody;
  int64_t pushes = 0;
  std::vector<std::pair<int, IEventReceiver*>> open;

 private:
  const std::string m_pushUrl = GetMsgPushUrl();
  int next = 1;
};

const std::vector<CefRefPtr<CefDictionaryValue>>& Fixtures() {
  static const std::vector<CefRefPtr<CefDictionaryValue>> fixtures = FixtureTexts();
  return fixtures;
}

const std::string& List() {
  static const std::string list = MessageList(Fixtures());
  return list;
}

void BM_WechatAccount_OnMessages(benchmark::State& state) {
  if (Fixtures().empty()) {
    state.SkipWithError("no fixture");
    return;
  }
  CMainContext::GetInstance()->SetLoginInfo(nullptr, 7, 9, "BenchT1cket");
  RecordingClient client;
  client_test::NullApplication application;
  CBrowserFileDownloader downloader;
  auto account = std::make_unique<CWechatAccount>(&downloader, nullptr, &application, &client);
  account->m_uin = "2233445566";
  account->m_nick = "小王";
  account->m_channelId = 31;
  int dialogId = 100;
  for (const auto& entry : Fixtures()) {
    WechatContact& contact = account->FindOrAddContact(entry->GetString("NickName"), entry->GetString("RemarkName"));
    if (contact.dialogId == 0) contact.dialogId = ++dialogId;
    contact.userId = "svc-" + std::to_string(contact.dialogId);
  }
  const CefString text(List());
  for (auto _ : state) {
    account->OnMessages(text);
    client.AnswerAll();
  }
  // Each intake made one push request that holds the whole list.
  if (client.pushes != static_cast<int64_t>(state.iterations()) ||
      client.lastBody.find(std::to_string(4839201746352810000LL + kEntries - 1)) == std::string::npos)
    state.SkipWithError("not every intake was pushed whole");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * List().size()));
  state.counters["msgs"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEntries,
                                              benchmark::Counter::kIsRate);
  account.reset();
  CMainContext::DeleteInstance();
}
BENCHMARK(BM_WechatAccount_OnMessages)->Unit(benchmark::kMillisecond);

void BM_Jsoncpp_ParseAndWrite(benchmark::State& state) { JsoncppParseAndWrite(state, List()); }
BENCHMARK(BM_Jsoncpp_ParseAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
