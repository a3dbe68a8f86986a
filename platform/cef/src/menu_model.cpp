/*
 * Keeps a context menu as an ordered list of items, each holding a command id, a label and a type,
 * behind the CefMenuModel interface; CreateMenuModel hands out a new, empty model. Lookups by
 * index return -1, an empty label or MENUITEMTYPE_NONE when the index is outside the list. Lookups
 * by command id skip separators.
 */
#include "include/cef_menu_model.h"

#include <vector>

#include "src/process_internal.h"

namespace cef_internal {
namespace {

class MenuModelImpl : public CefMenuModel {
 public:
  bool Clear() override {
    items_.clear();
    return true;
  }
  int GetCount() override { return static_cast<int>(items_.size()); }
  bool AddSeparator() override {
    // Separators carry command id -1, so GetCommandIdAt reports -1 for them, just as it does for
    // an index out of range.
    items_.push_back({-1, CefString(), MENUITEMTYPE_SEPARATOR});
    return true;
  }
  bool AddItem(int command_id, const CefString& label) override {
    items_.push_back({command_id, label, MENUITEMTYPE_COMMAND});
    return true;
  }
  bool Remove(int command_id) override {
    const int index = GetIndexOf(command_id);
    if (index < 0) return false;
    items_.erase(items_.begin() + index);
    return true;
  }
  // Returns the first match, so when several items share an id, Remove drops only the earliest
  // one.
  int GetIndexOf(int command_id) override {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].type != MENUITEMTYPE_SEPARATOR && items_[i].command_id == command_id) return static_cast<int>(i);
    return -1;
  }
  int GetCommandIdAt(int index) override { return InRange(index) ? items_[index].command_id : -1; }
  CefString GetLabelAt(int index) override { return InRange(index) ? items_[index].label : CefString(); }
  MenuItemType GetTypeAt(int index) override { return InRange(index) ? items_[index].type : MENUITEMTYPE_NONE; }

 private:
  struct Item {
    int command_id;
    CefString label;
    MenuItemType type;
  };
  bool InRange(int index) const { return index >= 0 && index < static_cast<int>(items_.size()); }

  std::vector<Item> items_;
  IMPLEMENT_REFCOUNTING(MenuModelImpl);
};

}  // namespace

CefRefPtr<CefMenuModel> CreateMenuModel() { return new MenuModelImpl(); }

}  // namespace cef_internal
