/*
 * Converts JSON text to CEF lists and dictionaries and back, and copies CEF values into V8 script
 * values. Parsing goes through ParseRoot, which turns a root of the wrong type into null; writing
 * first wraps the container in a fresh CefValue, because CefWriteJSON takes one. The script side
 * is recursive: ToV8 converts one element, and for a nested dictionary or list it calls
 * DictionaryToV8Object or ListToV8Array, which call ToV8 again for each of their elements.
 */
#include "browser/value_conversion.h"

#include "include/cef_parser.h"

namespace {

// The element under key (an index or a dictionary key) as a script value;
// null when it has none or the script value cannot be made.
template <class Container, class Key>
CefRefPtr<CefV8Value> ToV8(CefRefPtr<Container> container, const Key& key) {
  CefRefPtr<CefV8Value> value;
  // The container's type at the key picks the factory; the same code serves lists (integer index)
  // and dictionaries (string key).
  switch (container->GetType(key)) {
    case VTYPE_BOOL:
      value = CefV8Value::CreateBool(container->GetBool(key));
      break;
    case VTYPE_INT:
      value = CefV8Value::CreateInt(container->GetInt(key));
      break;
    case VTYPE_DOUBLE:
      value = CefV8Value::CreateDouble(container->GetDouble(key));
      break;
    case VTYPE_STRING:
      value = CefV8Value::CreateString(container->GetString(key));
      break;
    case VTYPE_DICTIONARY:
      // With no accessor and no interceptor this is a plain object; it is filled only when
      // creation succeeded.
      value = CefV8Value::CreateObject(nullptr, nullptr);
      if (value) DictionaryToV8Object(container->GetDictionary(key), value);
      break;
    case VTYPE_LIST: {
      CefRefPtr<CefListValue> list = container->GetList(key);
      // The array is made at the list's full length, then every index is set.
      value = CefV8Value::CreateArray(static_cast<int>(list->GetSize()));
      if (value) ListToV8Array(list, value);
      break;
    }
    // Binary data has no script form; these types leave value null.
    default:  // null, invalid, binary
      break;
  }
  // A skipped type or a failed creation becomes script null, so arrays and argument lists keep one
  // entry per source element.
  return value ? value : CefV8Value::CreateNull();
}

CefRefPtr<CefValue> ParseRoot(const CefString& json, CefValueType type) {
  // The RFC mode is the strict one: a trailing comma makes the parse fail and return null.
  CefRefPtr<CefValue> value = CefParseJSON(json, JSON_PARSER_RFC);
  // Well-formed text with another root, e.g. "[1]" asked for as a dictionary, also gives null.
  return value && value->GetType() == type ? value : nullptr;
}

CefString Write(CefRefPtr<CefValue> value) { return CefWriteJSON(value, JSON_WRITER_DEFAULT); }

}  // namespace

CefRefPtr<CefListValue> JsonToList(const CefString& json) {
  CefRefPtr<CefValue> value = ParseRoot(json, VTYPE_LIST);
  return value ? value->GetList() : nullptr;
}

CefRefPtr<CefDictionaryValue> JsonToDictionary(const CefString& json) {
  CefRefPtr<CefValue> value = ParseRoot(json, VTYPE_DICTIONARY);
  return value ? value->GetDictionary() : nullptr;
}

CefString ListToJson(CefRefPtr<CefListValue> list) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetList(list);
  return Write(value);
}

CefString DictionaryToJson(CefRefPtr<CefDictionaryValue> dict) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(dict);
  return Write(value);
}

bool HasKeyOfType(CefRefPtr<CefDictionaryValue> dict, const CefString& key, CefValueType type) {
  // GetType of a missing key is VTYPE_INVALID, so the HasKey test is what keeps a missing key from
  // matching a request for that type.
  return dict->HasKey(key) && dict->GetType(key) == type;
}

void ListToV8Array(CefRefPtr<CefListValue> list, CefRefPtr<CefV8Value> array) {
  const size_t size = list->GetSize();
  for (size_t i = 0; i < size; ++i) array->SetValue(static_cast<int>(i), ToV8(list, i));
}

void ListToV8Arguments(CefRefPtr<CefListValue> list, CefV8ValueList& arguments) {
  const size_t size = list->GetSize();
  // Appends to what arguments already holds; an empty list adds nothing.
  for (size_t i = 0; i < size; ++i) arguments.push_back(ToV8(list, i));
}

void DictionaryToV8Object(CefRefPtr<CefDictionaryValue> dict, CefRefPtr<CefV8Value> object) {
  CefDictionaryValue::KeyList keys;
  dict->GetKeys(keys);
  // Attribute NONE makes each property writable, enumerable and deletable; nested values go
  // through ToV8.
  for (const CefString& key : keys) object->SetValue(key, ToV8(dict, key), V8_PROPERTY_ATTRIBUTE_NONE);
}
