// The page script's contract fixtures (ZEL_SCRIPT_CONTRACT_DIR): each file
// is a JSON object of named texts the script sends.
#pragma once

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "include/cef_parser.h"

namespace client_test {

// The file's texts by name; empty when it cannot be read.
inline std::map<std::string, std::string> ContractTexts(const std::string& file) {
  std::ifstream in(std::string(ZEL_SCRIPT_CONTRACT_DIR) + "/" + file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, std::string> texts;
  CefRefPtr<CefValue> root = CefParseJSON(text, JSON_PARSER_RFC);
  CefRefPtr<CefDictionaryValue> dict = root ? root->GetDictionary() : nullptr;
  if (!dict) return texts;
  CefDictionaryValue::KeyList keys;
  dict->GetKeys(keys);
  for (const CefString& key : keys)
    if (dict->GetType(key) == VTYPE_STRING) texts[key.ToString()] = dict->GetString(key).ToString();
  return texts;
}

}  // namespace client_test
