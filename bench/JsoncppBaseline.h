// The baseline of the JSON benchmarks: jsoncpp parsing (strict, any root)
// and writing compact UTF-8 of the same text, timed in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <memory>
#include <string>

inline void JsoncppParseAndWrite(benchmark::State& state, const std::string& text) {
  Json::CharReaderBuilder reader_builder;
  Json::CharReaderBuilder::strictMode(&reader_builder.settings_);
  reader_builder["strictRoot"] = false;
  std::unique_ptr<Json::CharReader> reader(reader_builder.newCharReader());
  Json::StreamWriterBuilder writer_builder;
  writer_builder["indentation"] = "";
  writer_builder["emitUTF8"] = true;
  for (auto _ : state) {
    Json::Value root;
    reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
    std::string written = Json::writeString(writer_builder, root);
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
