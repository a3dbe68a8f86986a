// JSON round trip of a batch of 1,000 reported WeChat messages: the program's
// CEF-value path (JsonToList, ListToJson) against jsoncpp parsing and writing
// the same bytes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "JsoncppBaseline.h"
#include "browser/value_conversion.h"

namespace {

// Builds `count` message dictionaries in a CEF list and returns what ListToJson writes, so both
// benchmarks read exactly the text the CEF path produces. Every third entry is a group entry with
// four extra keys, every fifth is "img" with WxMsgType 3, and every fourth is sent; for example, i
// = 15 is a group "img" entry that was not sent (15 % 4 = 3).
std::string MessageBatch(int count) {
  auto list = CefListValue::Create();
  for (int i = 0; i < count; ++i) {
    auto entry = CefDictionaryValue::Create();
    const bool group = i % 3 == 0;
    entry->SetString("MsgId", std::to_string(4839201746352810000LL + i));
    entry->SetString("MsgType", i % 5 == 0 ? "img" : "text");
    entry->SetString("MsgContent", "\xE4\xBD\xA0\xE5\xA5\xBD, order " + std::to_string(i) +
                                       " ships tomorrow <span class=\"emoji\"></span> thanks!");
    entry->SetInt("WxMsgType", i % 5 == 0 ? 3 : 1);
    entry->SetInt("CreateTime", 1700000000 + i);
    entry->SetBool("IsSend", i % 4 == 0);
    entry->SetBool("IsChatRoom", group);
    entry->SetString("Uin", "2098765432");
    // The `i % 40` suffix limits the batch to 40 distinct user names, which repeat through the
    // list.
    entry->SetString("ToUserName", "@@a1b2c3d4e5f60718293a4b5c6d7e8f90" + std::to_string(i % 40));
    entry->SetString("FromUserName", "@f0e1d2c3b4a5968778695a4b3c2d1e0f" + std::to_string(i % 40));
    entry->SetString("NickName", "\xE5\xAE\xA2\xE6\x88\xB7 " + std::to_string(i % 40));
    entry->SetString("RemarkName", "");
    entry->SetString("HeadImgUrl", "/cgi-bin/mmwebwx-bin/webwxgeticon?seq=" + std::to_string(600000 + i) +
                                       "&username=@f0e1d2c3&skey=@crypt_9a8b7c6d");
    if (group) {
      entry->SetString("GroupNick", "\xE7\xBE\xA4\xE6\x88\x90\xE5\x91\x98");
      entry->SetString("GroupHeadImgUrl", "");
      entry->SetString("OwnNick", "service");
      entry->SetBool("isAit", false);
    }
    // A double field, so the round trip also carries floating values and not only strings, ints
    // and bools.
    entry->SetDouble("ReceivedTime", 1700000000123.0 + i);
    list->SetDictionary(static_cast<size_t>(i), entry);
  }
  return ListToJson(list).ToString();
}

// Function-local static: the 1,000-entry batch is built once, on first use, outside every timed
// loop, and both benchmarks see the same bytes.
const std::string& Batch() {
  static const std::string batch = MessageBatch(1000);
  return batch;
}

void BM_CefValues_JsonToListAndBack(benchmark::State& state) {
  // Converted once before the loop, so each iteration times only the parse and the write.
  const CefString text(Batch());
  for (auto _ : state) {
    CefRefPtr<CefListValue> list = JsonToList(text);
    CefString written = ListToJson(list);
    // Keeps the written text observable, so the conversion cannot be dropped from the loop.
    benchmark::DoNotOptimize(written);
  }
  // Counts the input size once per round trip, matching how the jsoncpp baseline is fed.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Batch().size()));
}
BENCHMARK(BM_CefValues_JsonToListAndBack)->Unit(benchmark::kMillisecond);

void BM_Jsoncpp_ParseAndWrite(benchmark::State& state) { JsoncppParseAndWrite(state, Batch()); }
BENCHMARK(BM_Jsoncpp_ParseAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
