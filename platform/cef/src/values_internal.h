// Data behind the stand-in's generic values, shared with the JSON code and
// process messages.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "include/cef_values.h"

namespace cef_internal {

struct BinaryData;
struct DictData;
struct ListData;
struct Null {};

// One stored value. Texts are UTF-8; dictionary keys sort by their UTF-8
// bytes, which is code point order.
using Item = std::variant<Null, bool, int, double, std::string, std::shared_ptr<BinaryData>,
                          std::shared_ptr<DictData>, std::shared_ptr<ListData>>;

struct BinaryData {
  std::vector<unsigned char> bytes;
};
struct DictData {
  std::map<std::string, Item> items;
};
struct ListData {
  std::vector<Item> items;
};

cef_value_type_t TypeOf(const Item& item);
Item DeepCopy(const Item& item);
bool DeepEqual(const Item& a, const Item& b);

// A standalone value holding the item.
CefRefPtr<CefValue> MakeValue(Item item);
// The value's content (containers by their shared data); false when invalid.
bool ReadItem(CefValue* value, Item* out);

// A list over data held elsewhere (a process message's arguments).
CefRefPtr<CefListValue> MakeListView(const std::shared_ptr<ListData>& data, bool read_only);
// The list's current data; null when the list is invalid.
std::shared_ptr<ListData> ListDataOf(CefListValue* list);

}  // namespace cef_internal
