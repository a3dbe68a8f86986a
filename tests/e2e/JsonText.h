// JSON text as the road and the fake service read and write it.
#pragma once

#include <json/json.h>

#include <memory>
#include <optional>
#include <string>

namespace e2e {

// Compact UTF-8 JSON on one line; the settings are made once.
inline std::string Compact(const Json::Value& value) {
  static const Json::StreamWriterBuilder builder = [] {
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    compact["emitUTF8"] = true;
    return compact;
  }();
  return Json::writeString(builder, value);
}

// A reader keeps state while it parses: each parse has its own.
inline std::optional<Json::Value> Parse(const std::string& text) {
  static const Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) return std::nullopt;
  return value;
}

}  // namespace e2e
