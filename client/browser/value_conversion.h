// JSON text to CEF values and back, and CEF values to script values; used in
// the browser process and in render processes.
#pragma once

#include "include/cef_v8.h"
#include "include/cef_values.h"

// Strict JSON parsing; null unless the text is valid and its root a list
// (a dictionary for JsonToDictionary).
CefRefPtr<CefListValue> JsonToList(const CefString& json);
CefRefPtr<CefDictionaryValue> JsonToDictionary(const CefString& json);

// Compact JSON with sorted keys; empty when the value cannot be written (it
// holds binary data).
CefString ListToJson(CefRefPtr<CefListValue> list);
CefString DictionaryToJson(CefRefPtr<CefDictionaryValue> dict);

// The key is there and holds exactly that type.
bool HasKeyOfType(CefRefPtr<CefDictionaryValue> dict, const CefString& key, CefValueType type);

// Script values for page-function calls; render thread, inside an entered
// context. Null, invalid and binary values become null; nested lists and
// dictionaries become arrays and plain objects.
void ListToV8Array(CefRefPtr<CefListValue> list, CefRefPtr<CefV8Value> array);
void ListToV8Arguments(CefRefPtr<CefListValue> list, CefV8ValueList& arguments);
void DictionaryToV8Object(CefRefPtr<CefDictionaryValue> dict, CefRefPtr<CefV8Value> object);
