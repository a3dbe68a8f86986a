/*
 * Implements the generic value, binary, dictionary and list interfaces over shared Item trees.
 * Each container wrapper holds its data through a DataRef: either as owner of a standalone tree or
 * as a weak view into a slot of a parent tree, so a wrapper turns invalid once its data is
 * released or handed away. Reading a container slot yields a new view of the same data. Writing a
 * container slot copies a viewed source or takes over a standalone one, and refuses writes that
 * would nest a container inside itself. ValueImpl carries either a simple Item or one container
 * wrapper, and WriteValue rebinds it to the stored data when its container is taken over.
 */
#include <algorithm>
#include <cstring>
#include <optional>

#include "src/values_internal.h"

namespace cef_internal {

cef_value_type_t TypeOf(const Item& item) {
  // The table is indexed by the variant's alternative index, so its order must match Item's
  // alternatives exactly: index 0 is Null, 4 is std::string and 7 is the list pointer. Reordering
  // or adding an alternative to Item without updating this table gives wrong types.
  static constexpr cef_value_type_t kTypes[] = {VTYPE_NULL,   VTYPE_BOOL,   VTYPE_INT,        VTYPE_DOUBLE,
                                                VTYPE_STRING, VTYPE_BINARY, VTYPE_DICTIONARY, VTYPE_LIST};
  return kTypes[item.index()];
}

// Builds a tree that shares no container data with the source: binaries, dictionaries and lists
// get fresh allocations at every depth, while simple alternatives are copied by value. Recursion
// goes as deep as the nesting of the tree.
Item DeepCopy(const Item& item) {
  if (auto* bin = std::get_if<std::shared_ptr<BinaryData>>(&item)) return std::make_shared<BinaryData>(**bin);
  if (auto* dict = std::get_if<std::shared_ptr<DictData>>(&item)) {
    auto copy = std::make_shared<DictData>();
    // The source map is already sorted, so hinting at the end makes each insertion amortized
    // constant time instead of a fresh search.
    for (const auto& [key, child] : (*dict)->items) copy->items.emplace_hint(copy->items.end(), key, DeepCopy(child));
    return copy;
  }
  if (auto* list = std::get_if<std::shared_ptr<ListData>>(&item)) {
    auto copy = std::make_shared<ListData>();
    copy->items.reserve((*list)->items.size());
    for (const Item& child : (*list)->items) copy->items.push_back(DeepCopy(child));
    return copy;
  }
  // Null, bool, int, double and string carry no shared data and are returned as they are.
  return item;
}

// Compares structure and content, never identity. Values of different alternatives are unequal
// even when numerically equal, so int 1 and double 1.0 differ.
bool DeepEqual(const Item& a, const Item& b) {
  if (a.index() != b.index()) return false;
  if (auto* bin = std::get_if<std::shared_ptr<BinaryData>>(&a))
    return (*bin)->bytes == std::get<std::shared_ptr<BinaryData>>(b)->bytes;
  if (auto* dict = std::get_if<std::shared_ptr<DictData>>(&a)) {
    const auto& x = (*dict)->items;
    const auto& y = std::get<std::shared_ptr<DictData>>(b)->items;
    // Sizes are checked first because the three-iterator std::equal reads as many entries of y as
    // x has. Both maps iterate in sorted key order, so equal dictionaries line up entry by entry.
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](const auto& p, const auto& q) {
             return p.first == q.first && DeepEqual(p.second, q.second);
           });
  }
  if (auto* list = std::get_if<std::shared_ptr<ListData>>(&a)) {
    const auto& x = (*list)->items;
    const auto& y = std::get<std::shared_ptr<ListData>>(b)->items;
    // The four-iterator form also fails on lists of different length.
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), DeepEqual);
  }
  if (std::holds_alternative<Null>(a)) return true;
  if (auto* s = std::get_if<std::string>(&a)) return *s == std::get<std::string>(b);
  if (auto* i = std::get_if<int>(&a)) return *i == std::get<int>(b);
  // Plain == on doubles, so a NaN never equals itself.
  if (auto* d = std::get_if<double>(&a)) return *d == std::get<double>(b);
  // Every other alternative has been tested above, so only bool can remain here.
  return std::get<bool>(a) == std::get<bool>(b);
}

namespace {

// A wrapper's hold on its container data: the owner of standalone data, or a
// weak reference into a parent, which keeps the data alive.
template <class Data>
class DataRef {
 public:
  // Holds the data strongly; read_only_ stays false, so an owner is writable while it holds data.
  static DataRef Owner(std::shared_ptr<Data> data) {
    DataRef ref;
    ref.owner_ = std::move(data);
    return ref;
  }
  // Holds only a weak pointer, so the view lives no longer than the strong holds on the data, such
  // as the parent slot.
  static DataRef View(const std::shared_ptr<Data>& data, bool read_only) {
    DataRef ref;
    ref.view_ = data;
    ref.read_only_ = read_only;
    return ref;
  }

  // Null when a view's data has been released or after Surrender moved the owner pointer away;
  // every caller treats null as invalid.
  std::shared_ptr<Data> Lock() const { return owner_ ? owner_ : view_.lock(); }
  bool IsOwner() const { return owner_ != nullptr; }
  // A view whose data is gone counts as neither owner nor view.
  bool IsView() const { return !owner_ && !view_.expired(); }
  bool read_only() const { return read_only_; }
  // Gives the data away; this reference is invalid from then on.
  std::shared_ptr<Data> Surrender() { return std::move(owner_); }

 private:
  // Set only for standalone data; empty for views and after Surrender.
  std::shared_ptr<Data> owner_;
  // Set only for views; owners leave it empty.
  std::weak_ptr<Data> view_;
  bool read_only_ = false;
};

// True when `target` is a container somewhere below `item`.
bool Reaches(const Item& item, const void* target) {
  // Walks the whole tree, checking the identity of every container including `item` itself.
  // Example: a dictionary whose entry holds list L reaches L and everything inside L.
  if (auto* dict = std::get_if<std::shared_ptr<DictData>>(&item)) {
    if (dict->get() == target) return true;
    for (const auto& entry : (*dict)->items)
      if (Reaches(entry.second, target)) return true;
  } else if (auto* list = std::get_if<std::shared_ptr<ListData>>(&item)) {
    if (list->get() == target) return true;
    for (const Item& child : (*list)->items)
      if (Reaches(child, target)) return true;
  } else if (auto* bin = std::get_if<std::shared_ptr<BinaryData>>(&item)) {
    // Binary data has no children, so only its own identity can match.
    return bin->get() == target;
  }
  return false;
}

// Where a container is being written to: its data, and whether that data
// hangs below some parent (only then can it sit inside a standalone value).
struct Target {
  // Compared by address only, never dereferenced here.
  const void* data;
  // True for any wrapper that is not the owner of its data; targets are built only after Writable
  // passed, so here it means the target lies inside a parent.
  bool is_view;
};

// The item to store for a container set into `target`: standalone data is
// taken over, anything else copied. None when the source is invalid or when
// taking it over would put a container inside itself.
template <class Data>
std::optional<Item> Adopt(DataRef<Data>& source, const Target& target, bool* taken_over) {
  // A null lock means the source wrapper is already invalid.
  std::shared_ptr<Data> data = source.Lock();
  if (!data) return std::nullopt;
  // A viewed source is copied so the same data never gets a second parent; the source keeps
  // referring to its original slot.
  if (!source.IsOwner()) return DeepCopy(Item(data));
  // Storing a container into itself, or into a container lying below it, would make the tree
  // contain itself. Example: standalone dictionary A with child B; writing A into a view of B
  // finds B under A, so the write is refused. The tree walk runs only when the target is a view.
  if (data.get() == target.data || (target.is_view && Reaches(Item(data), target.data))) return std::nullopt;
  // Lets WriteValue learn that it must rebind the source value to the stored data.
  if (taken_over) *taken_over = true;
  // The source wrapper gives up its pointer and reports invalid from then on.
  return Item(source.Surrender());
}

class BinaryValueImpl;
class DictionaryValueImpl;
class ListValueImpl;

// Identity and deep equality of two wrappers of one kind.
template <class Impl>
bool SameData(Impl* a, Impl* b) {
  // Both wrappers must be valid and lock to the same allocation, so two views of one slot count as
  // the same.
  auto data = a->ref().Lock();
  return data && b && data == b->ref().Lock();
}
template <class Impl>
bool EqualData(Impl* a, Impl* b) {
  // An invalid or null wrapper on either side gives false, even when both are invalid.
  auto data = a->ref().Lock();
  auto other = b ? b->ref().Lock() : nullptr;
  return data && other && DeepEqual(Item(data), Item(other));
}

CefRefPtr<CefValue> ValueAt(const Item* slot, bool read_only);

// A missing slot or any non-bool alternative reads as false.
bool BoolAt(const Item* slot) {
  auto* b = slot ? std::get_if<bool>(slot) : nullptr;
  return b && *b;
}
// No conversion from double: a slot holding 2.5 reads as 0.
int IntAt(const Item* slot) {
  auto* i = slot ? std::get_if<int>(slot) : nullptr;
  return i ? *i : 0;
}
// Ints widen, as the platform's own values do.
double DoubleAt(const Item* slot) {
  if (!slot) return 0;
  if (auto* d = std::get_if<double>(slot)) return *d;
  // Example: a slot holding int 3 reads as 3.0.
  if (auto* i = std::get_if<int>(slot)) return *i;
  return 0;
}
// Missing or non-string slots give an empty string.
CefString StringAt(const Item* slot) {
  auto* s = slot ? std::get_if<std::string>(slot) : nullptr;
  return s ? CefString(*s) : CefString();
}

// Offers reads only; the read-only flag in its DataRef is reported through ValueImpl::IsReadOnly.
class BinaryValueImpl : public CefBinaryValue {
 public:
  explicit BinaryValueImpl(DataRef<BinaryData> ref) : ref_(std::move(ref)) {}

  bool IsValid() override { return ref_.Lock() != nullptr; }
  // True only for a live view into a parent; a standalone binary or an invalid one reports false.
  bool IsOwned() override { return ref_.IsView(); }
  bool IsSame(CefRefPtr<CefBinaryValue> that) override {
    return SameData(this, static_cast<BinaryValueImpl*>(that.get()));
  }
  bool IsEqual(CefRefPtr<CefBinaryValue> that) override {
    return EqualData(this, static_cast<BinaryValueImpl*>(that.get()));
  }
  // The copy is standalone and shares no bytes with the original.
  CefRefPtr<CefBinaryValue> Copy() override {
    auto data = ref_.Lock();
    if (!data) return nullptr;
    return new BinaryValueImpl(DataRef<BinaryData>::Owner(std::make_shared<BinaryData>(*data)));
  }
  size_t GetSize() override {
    auto data = ref_.Lock();
    return data ? data->bytes.size() : 0;
  }
  // Copies from data_offset up to the end or buffer_size bytes, whichever is fewer. Example: 10
  // stored bytes, offset 4 and a buffer of 100 give 6; an offset of 10 or more gives 0.
  size_t GetData(void* buffer, size_t buffer_size, size_t data_offset) override {
    auto data = ref_.Lock();
    if (!data || !buffer || data_offset >= data->bytes.size()) return 0;
    const size_t count = std::min(buffer_size, data->bytes.size() - data_offset);
    std::memcpy(buffer, data->bytes.data() + data_offset, count);
    return count;
  }

  // Exposed so Adopt, SameData, EqualData and ValueImpl can reach the hold directly.
  DataRef<BinaryData>& ref() { return ref_; }

 private:
  DataRef<BinaryData> ref_;
  IMPLEMENT_REFCOUNTING(BinaryValueImpl);
};

// Shared by dictionaries and lists: typed reads and writes of one slot.
// Derived supplies Find(key) -> const Item* and Put(key, Item).
template <class Derived, class Data, class Key>
class ContainerBase {
 protected:
  explicit ContainerBase(DataRef<Data> ref) : ref_(std::move(ref)) {}

  bool Valid() const { return ref_.Lock() != nullptr; }
  // Only views carry the read-only flag, so a standalone container is writable while valid.
  bool Writable() const { return !ref_.read_only() && Valid(); }
  // Passed to Adopt so it can refuse storing a container into itself or into its own descendant.
  Target AsTarget() const { return {ref_.Lock().get(), !ref_.IsOwner()}; }

  // Reads the slot under the lock of the container's data.
  template <class F>
  auto Read(const Key& key, F&& read) {
    // The locked pointer stays in scope while `read` runs, so the slot pointer handed to it cannot
    // dangle. An invalid container passes null, and each reader then returns its own default.
    auto data = ref_.Lock();
    return read(data ? static_cast<Derived*>(this)->Find(*data, key) : nullptr);
  }
  // Returns false on invalid or read-only containers; otherwise Put decides how the key maps to a
  // slot.
  bool Write(const Key& key, Item item) {
    auto data = ref_.Lock();
    if (!data || ref_.read_only()) return false;
    static_cast<Derived*>(this)->Put(*data, key, std::move(item));
    return true;
  }
  template <class Impl>
  bool WriteContainer(const Key& key, Impl* source) {
    // Rejects a null source and an invalid or read-only target before Adopt runs, so a failing
    // write never surrenders the source's data.
    if (!source || !Writable()) return false;
    // No rebinding is asked for: a taken-over standalone source passed to SetBinary, SetDictionary
    // or SetList simply becomes invalid.
    std::optional<Item> item = Adopt(source->ref(), AsTarget(), nullptr);
    return item && Write(key, std::move(*item));
  }
  bool WriteValue(const Key& key, CefValue* value);

  DataRef<Data> ref_;
};

// Keys live in a std::map, so GetKeys lists them in sorted order.
class DictionaryValueImpl : public CefDictionaryValue,
                            public ContainerBase<DictionaryValueImpl, DictData, std::string> {
 public:
  explicit DictionaryValueImpl(DataRef<DictData> ref) : ContainerBase(std::move(ref)) {}

  const Item* Find(const DictData& data, const std::string& key) {
    auto it = data.items.find(key);
    return it == data.items.end() ? nullptr : &it->second;
  }
  // Inserts a new key or replaces the old item, dropping the parent's hold on any container it
  // held; views of that container then turn invalid unless the data has other holders.
  void Put(DictData& data, const std::string& key, Item item) { data.items[key] = std::move(item); }
  DataRef<DictData>& ref() { return ref_; }

  bool IsValid() override { return Valid(); }
  bool IsOwned() override { return ref_.IsView(); }
  bool IsReadOnly() override { return ref_.read_only(); }
  bool IsSame(CefRefPtr<CefDictionaryValue> that) override {
    return SameData(this, static_cast<DictionaryValueImpl*>(that.get()));
  }
  bool IsEqual(CefRefPtr<CefDictionaryValue> that) override {
    return EqualData(this, static_cast<DictionaryValueImpl*>(that.get()));
  }
  // The copy is standalone and writable even when this dictionary is a read-only view.
  CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children) override {
    auto data = ref_.Lock();
    if (!data) return nullptr;
    auto copy = std::get<std::shared_ptr<DictData>>(DeepCopy(Item(data)));
    // Example: {a:{b:{}}, c:[], d:1} keeps only d: b goes, which empties a, and the empty list c
    // goes too.
    if (exclude_empty_children) DropEmptyChildren(*copy);
    return new DictionaryValueImpl(DataRef<DictData>::Owner(copy));
  }

  size_t GetSize() override {
    auto data = ref_.Lock();
    return data ? data->items.size() : 0;
  }
  bool Clear() override {
    auto data = ref_.Lock();
    if (!data || ref_.read_only()) return false;
    data->items.clear();
    return true;
  }
  bool HasKey(const CefString& key) override {
    return Read(key.ToString(), [](const Item* slot) { return slot != nullptr; });
  }
  // Appends to `keys` without clearing it.
  bool GetKeys(KeyList& keys) override {
    auto data = ref_.Lock();
    if (!data) return false;
    for (const auto& entry : data->items) keys.push_back(CefString(entry.first));
    return true;
  }
  // False for a missing key as well as for invalid or read-only dictionaries.
  bool Remove(const CefString& key) override {
    auto data = ref_.Lock();
    return data && !ref_.read_only() && data->items.erase(key.ToString()) > 0;
  }

  CefValueType GetType(const CefString& key) override {
    return Read(key.ToString(), [](const Item* slot) { return slot ? TypeOf(*slot) : VTYPE_INVALID; });
  }
  CefRefPtr<CefValue> GetValue(const CefString& key) override {
    // The read-only flag passes on to any container view made for the slot.
    return Read(key.ToString(), [this](const Item* slot) { return ValueAt(slot, ref_.read_only()); });
  }
  bool GetBool(const CefString& key) override { return Read(key.ToString(), BoolAt); }
  int GetInt(const CefString& key) override { return Read(key.ToString(), IntAt); }
  double GetDouble(const CefString& key) override { return Read(key.ToString(), DoubleAt); }
  CefString GetString(const CefString& key) override { return Read(key.ToString(), StringAt); }
  CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) override;
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) override;
  CefRefPtr<CefListValue> GetList(const CefString& key) override;

  bool SetValue(const CefString& key, CefRefPtr<CefValue> value) override { return WriteValue(key.ToString(), value); }
  bool SetNull(const CefString& key) override { return Write(key.ToString(), Null{}); }
  bool SetBool(const CefString& key, bool value) override { return Write(key.ToString(), value); }
  bool SetInt(const CefString& key, int value) override { return Write(key.ToString(), value); }
  bool SetDouble(const CefString& key, double value) override { return Write(key.ToString(), value); }
  bool SetString(const CefString& key, const CefString& value) override {
    return Write(key.ToString(), value.ToString());
  }
  bool SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) override {
    return WriteContainer(key.ToString(), static_cast<BinaryValueImpl*>(value.get()));
  }
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) override {
    return WriteContainer(key.ToString(), static_cast<DictionaryValueImpl*>(value.get()));
  }
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value) override;

 private:
  // Only dictionaries and lists with no items count; empty binaries, empty strings and nulls stay.
  static bool IsEmptyContainer(const Item& item) {
    if (auto* dict = std::get_if<std::shared_ptr<DictData>>(&item)) return (*dict)->items.empty();
    if (auto* list = std::get_if<std::shared_ptr<ListData>>(&item)) return (*list)->items.empty();
    return false;
  }
  // Empties left behind by dropping their own empty children go as well.
  static void DropEmptyChildren(DictData& data) {
    // Erasing returns the next iterator, so `it` stays valid after a removal. Only child
    // dictionaries are cleaned recursively; a list is dropped only when already empty, and its
    // children are left untouched.
    for (auto it = data.items.begin(); it != data.items.end();) {
      if (auto* dict = std::get_if<std::shared_ptr<DictData>>(&it->second)) DropEmptyChildren(**dict);
      it = IsEmptyContainer(it->second) ? data.items.erase(it) : std::next(it);
    }
  }

  IMPLEMENT_REFCOUNTING(DictionaryValueImpl);
};

class ListValueImpl : public CefListValue, public ContainerBase<ListValueImpl, ListData, size_t> {
 public:
  explicit ListValueImpl(DataRef<ListData> ref) : ContainerBase(std::move(ref)) {}

  // An index at or past the end reads as missing.
  const Item* Find(const ListData& data, size_t index) {
    return index < data.items.size() ? &data.items[index] : nullptr;
  }
  void Put(ListData& data, size_t index, Item item) {
    // Writing past the end grows the list and fills the gap with nulls. Example: size 2, SetInt(5,
    // 7) gives size 6 with indices 2 to 4 null.
    if (index >= data.items.size()) data.items.resize(index + 1, Null{});
    data.items[index] = std::move(item);
  }
  DataRef<ListData>& ref() { return ref_; }

  bool IsValid() override { return Valid(); }
  bool IsOwned() override { return ref_.IsView(); }
  bool IsReadOnly() override { return ref_.read_only(); }
  bool IsSame(CefRefPtr<CefListValue> that) override {
    return SameData(this, static_cast<ListValueImpl*>(that.get()));
  }
  bool IsEqual(CefRefPtr<CefListValue> that) override {
    return EqualData(this, static_cast<ListValueImpl*>(that.get()));
  }
  CefRefPtr<CefListValue> Copy() override {
    auto data = ref_.Lock();
    if (!data) return nullptr;
    return new ListValueImpl(DataRef<ListData>::Owner(std::get<std::shared_ptr<ListData>>(DeepCopy(Item(data)))));
  }

  bool SetSize(size_t size) override {
    auto data = ref_.Lock();
    if (!data || ref_.read_only()) return false;
    // Shrinking drops trailing items; growing appends nulls.
    data->items.resize(size, Null{});
    return true;
  }
  size_t GetSize() override {
    auto data = ref_.Lock();
    return data ? data->items.size() : 0;
  }
  // Fails under the same rules as SetSize.
  bool Clear() override { return SetSize(0); }
  bool Remove(size_t index) override {
    auto data = ref_.Lock();
    if (!data || ref_.read_only() || index >= data->items.size()) return false;
    // Later items shift down by one, so every index above `index` now names a different item.
    data->items.erase(data->items.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
  }

  CefValueType GetType(size_t index) override {
    return Read(index, [](const Item* slot) { return slot ? TypeOf(*slot) : VTYPE_INVALID; });
  }
  CefRefPtr<CefValue> GetValue(size_t index) override {
    return Read(index, [this](const Item* slot) { return ValueAt(slot, ref_.read_only()); });
  }
  bool GetBool(size_t index) override { return Read(index, BoolAt); }
  int GetInt(size_t index) override { return Read(index, IntAt); }
  double GetDouble(size_t index) override { return Read(index, DoubleAt); }
  CefString GetString(size_t index) override { return Read(index, StringAt); }
  CefRefPtr<CefBinaryValue> GetBinary(size_t index) override;
  CefRefPtr<CefDictionaryValue> GetDictionary(size_t index) override;
  CefRefPtr<CefListValue> GetList(size_t index) override;

  bool SetValue(size_t index, CefRefPtr<CefValue> value) override { return WriteValue(index, value); }
  bool SetNull(size_t index) override { return Write(index, Null{}); }
  bool SetBool(size_t index, bool value) override { return Write(index, value); }
  bool SetInt(size_t index, int value) override { return Write(index, value); }
  bool SetDouble(size_t index, double value) override { return Write(index, value); }
  bool SetString(size_t index, const CefString& value) override { return Write(index, value.ToString()); }
  bool SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) override {
    return WriteContainer(index, static_cast<BinaryValueImpl*>(value.get()));
  }
  bool SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value) override {
    return WriteContainer(index, static_cast<DictionaryValueImpl*>(value.get()));
  }
  bool SetList(size_t index, CefRefPtr<CefListValue> value) override {
    return WriteContainer(index, static_cast<ListValueImpl*>(value.get()));
  }

 private:
  IMPLEMENT_REFCOUNTING(ListValueImpl);
};

bool DictionaryValueImpl::SetList(const CefString& key, CefRefPtr<CefListValue> value) {
  return WriteContainer(key.ToString(), static_cast<ListValueImpl*>(value.get()));
}

// References into a slot holding a container of the wanted kind.
template <class Impl, class Data>
CefRefPtr<Impl> ViewAt(const Item* slot, bool read_only) {
  // Null when the slot is missing or holds another kind, for example GetList on a slot holding a
  // dictionary.
  auto* data = slot ? std::get_if<std::shared_ptr<Data>>(slot) : nullptr;
  // Each call makes a new wrapper; SameData still reports two of them as the same because they
  // lock to one allocation. The read-only flag is inherited from the container being read.
  return data ? new Impl(DataRef<Data>::View(*data, read_only)) : nullptr;
}

CefRefPtr<CefBinaryValue> DictionaryValueImpl::GetBinary(const CefString& key) {
  return Read(key.ToString(), [this](const Item* s) { return ViewAt<BinaryValueImpl, BinaryData>(s, ref_.read_only()); });
}
CefRefPtr<CefDictionaryValue> DictionaryValueImpl::GetDictionary(const CefString& key) {
  return Read(key.ToString(),
              [this](const Item* s) { return ViewAt<DictionaryValueImpl, DictData>(s, ref_.read_only()); });
}
CefRefPtr<CefListValue> DictionaryValueImpl::GetList(const CefString& key) {
  return Read(key.ToString(), [this](const Item* s) { return ViewAt<ListValueImpl, ListData>(s, ref_.read_only()); });
}
CefRefPtr<CefBinaryValue> ListValueImpl::GetBinary(size_t index) {
  return Read(index, [this](const Item* s) { return ViewAt<BinaryValueImpl, BinaryData>(s, ref_.read_only()); });
}
CefRefPtr<CefDictionaryValue> ListValueImpl::GetDictionary(size_t index) {
  return Read(index, [this](const Item* s) { return ViewAt<DictionaryValueImpl, DictData>(s, ref_.read_only()); });
}
CefRefPtr<CefListValue> ListValueImpl::GetList(size_t index) {
  return Read(index, [this](const Item* s) { return ViewAt<ListValueImpl, ListData>(s, ref_.read_only()); });
}

// A generic value: simple data of its own, or a reference to a container.
class ValueImpl : public CefValue {
 public:
  // Defaults to a null value. At most one of binary_, dict_ and list_ is set, and while one is,
  // simple_ is Null.
  explicit ValueImpl(Item simple = Null{}) : simple_(std::move(simple)) {}

  // Simple values are always valid; a container value follows its wrapper.
  bool IsValid() override { return !Container() || ContainerValid(); }
  // Simple values report false.
  bool IsOwned() override {
    if (binary_) return binary_->IsOwned();
    if (dict_) return dict_->IsOwned();
    return list_ && list_->IsOwned();
  }
  bool IsReadOnly() override {
    if (binary_) return binary_->ref().read_only();
    if (dict_) return dict_->IsReadOnly();
    return list_ && list_->IsReadOnly();
  }
  // Simple values are the same only as themselves; containers compare by data identity, and values
  // of different kinds are never the same.
  bool IsSame(CefRefPtr<CefValue> that) override {
    if (!that) return false;
    auto* other = static_cast<ValueImpl*>(that.get());
    if (other == this) return true;
    if (binary_ && other->binary_) return binary_->IsSame(other->binary_.get());
    if (dict_ && other->dict_) return dict_->IsSame(other->dict_.get());
    return list_ && other->list_ && list_->IsSame(other->list_.get());
  }
  // Fails when either value is an invalid container; otherwise compares contents deeply through
  // their shared data.
  bool IsEqual(CefRefPtr<CefValue> that) override {
    Item a, b;
    return that && ReadItem(this, &a) && ReadItem(that, &b) && DeepEqual(a, b);
  }
  // Deep-copies the shared data, so the result is standalone; an invalid container gives null.
  CefRefPtr<CefValue> Copy() override {
    Item item;
    return ReadItem(this, &item) ? MakeValue(DeepCopy(item)) : nullptr;
  }

  // An invalid container reports VTYPE_INVALID rather than its kind.
  CefValueType GetType() override {
    if (!Container()) return TypeOf(simple_);
    if (!ContainerValid()) return VTYPE_INVALID;
    return binary_ ? VTYPE_BINARY : dict_ ? VTYPE_DICTIONARY : VTYPE_LIST;
  }
  // The typed getters read simple_ only; on a container value it is Null, so they return false, 0,
  // 0.0 or an empty string.
  bool GetBool() override { return BoolAt(&simple_); }
  int GetInt() override { return IntAt(&simple_); }
  double GetDouble() override { return DoubleAt(&simple_); }
  CefString GetString() override { return StringAt(&simple_); }
  // Returns the held wrapper itself, not a copy, so writes through it reach the data this value
  // refers to.
  CefRefPtr<CefBinaryValue> GetBinary() override { return binary_.get(); }
  CefRefPtr<CefDictionaryValue> GetDictionary() override { return dict_.get(); }
  CefRefPtr<CefListValue> GetList() override { return list_.get(); }

  bool SetNull() override { return SetSimple(Null{}); }
  bool SetBool(bool value) override { return SetSimple(value); }
  bool SetInt(int value) override { return SetSimple(value); }
  bool SetDouble(double value) override { return SetSimple(value); }
  bool SetString(const CefString& value) override { return SetSimple(value.ToString()); }
  // The given wrapper is kept as is, shared with the caller; an invalid one is refused before any
  // state changes.
  bool SetBinary(CefRefPtr<CefBinaryValue> value) override {
    if (!value || !value->IsValid()) return false;
    // Clears the old simple content and any other container first, keeping only one kind set.
    SetSimple(Null{});
    binary_ = static_cast<BinaryValueImpl*>(value.get());
    return true;
  }
  bool SetDictionary(CefRefPtr<CefDictionaryValue> value) override {
    if (!value || !value->IsValid()) return false;
    SetSimple(Null{});
    dict_ = static_cast<DictionaryValueImpl*>(value.get());
    return true;
  }
  bool SetList(CefRefPtr<CefListValue> value) override {
    if (!value || !value->IsValid()) return false;
    SetSimple(Null{});
    list_ = static_cast<ListValueImpl*>(value.get());
    return true;
  }

  // The item a container stores for this value. A standalone container is
  // taken over and this value then refers to the stored one.
  std::optional<Item> ItemToStore(const Target& target, bool* taken_over) {
    if (binary_) return Adopt(binary_->ref(), target, taken_over);
    if (dict_) return Adopt(dict_->ref(), target, taken_over);
    if (list_) return Adopt(list_->ref(), target, taken_over);
    return simple_;
  }
  // Gives this value a fresh view of the stored container; a simple item leaves the value
  // unchanged.
  void ReferTo(const Item& stored, bool read_only) {
    if (auto* bin = std::get_if<std::shared_ptr<BinaryData>>(&stored))
      binary_ = new BinaryValueImpl(DataRef<BinaryData>::View(*bin, read_only));
    else if (auto* dict = std::get_if<std::shared_ptr<DictData>>(&stored))
      dict_ = new DictionaryValueImpl(DataRef<DictData>::View(*dict, read_only));
    else if (auto* list = std::get_if<std::shared_ptr<ListData>>(&stored))
      list_ = new ListValueImpl(DataRef<ListData>::View(*list, read_only));
  }

  // False only for an invalid container.
  bool Read(Item* out) {
    if (!Container()) {
      *out = simple_;
      return true;
    }
    if (binary_) return LockInto(binary_->ref(), out);
    if (dict_) return LockInto(dict_->ref(), out);
    return LockInto(list_->ref(), out);
  }

 private:
  template <class Data>
  static bool LockInto(const DataRef<Data>& ref, Item* out) {
    auto data = ref.Lock();
    if (!data) return false;
    *out = std::move(data);
    return true;
  }
  bool Container() const { return binary_ || dict_ || list_; }
  // Called only after Container() returned true, since list_ is used when the other two are unset.
  bool ContainerValid() { return binary_ ? binary_->IsValid() : dict_ ? dict_->IsValid() : list_->IsValid(); }
  // Always returns true so the setters can pass the result on.
  bool SetSimple(Item item) {
    binary_ = nullptr;
    dict_ = nullptr;
    list_ = nullptr;
    simple_ = std::move(item);
    return true;
  }

  // Simple content; Null while a container is held.
  Item simple_;
  // Refcounted wrappers, at most one of them non-null.
  CefRefPtr<BinaryValueImpl> binary_;
  CefRefPtr<DictionaryValueImpl> dict_;
  CefRefPtr<ListValueImpl> list_;
  IMPLEMENT_REFCOUNTING(ValueImpl);
};

// Example: value v wrapping standalone dictionary D, written under key k: D's data moves into slot
// k, D's wrapper turns invalid, and v is rebound to a view of slot k, so IsOwned on v then reports
// true. A simple or viewed source leaves v as it was.
template <class Derived, class Data, class Key>
bool ContainerBase<Derived, Data, Key>::WriteValue(const Key& key, CefValue* value) {
  // Checked before ItemToStore so a failing write never surrenders the source's data.
  if (!value || !Writable()) return false;
  auto* source = static_cast<ValueImpl*>(value);
  bool taken_over = false;
  std::optional<Item> item = source->ItemToStore(AsTarget(), &taken_over);
  if (!item) return false;
  // Copies the pointer before the move below, since the moved-from item would be empty; the copy
  // points at the data now in the slot.
  Item stored = taken_over ? *item : Item();
  // The result is not checked because Writable already passed and nothing since has changed the
  // container.
  Write(key, std::move(*item));
  // The rebound view inherits this container's flag, which is false after Writable passed.
  if (taken_over) source->ReferTo(stored, ref_.read_only());
  return true;
}

// Simple data is copied out; containers are referenced in place.
CefRefPtr<CefValue> ValueAt(const Item* slot, bool read_only) {
  // A missing slot gives null.
  if (!slot) return nullptr;
  const cef_value_type_t type = TypeOf(*slot);
  // Simple items are copied, so changing the returned value never changes the slot.
  if (type != VTYPE_BINARY && type != VTYPE_DICTIONARY && type != VTYPE_LIST) return new ValueImpl(*slot);
  // Containers become views whose validity follows the slot.
  CefRefPtr<ValueImpl> value = new ValueImpl();
  value->ReferTo(*slot, read_only);
  return value.get();
}

}  // namespace

// Containers are wrapped as owners of the given pointer, not copied; simple items are stored by
// value.
CefRefPtr<CefValue> MakeValue(Item item) {
  if (auto* bin = std::get_if<std::shared_ptr<BinaryData>>(&item)) {
    CefRefPtr<CefValue> value = new ValueImpl();
    value->SetBinary(new BinaryValueImpl(DataRef<BinaryData>::Owner(*bin)));
    return value;
  }
  if (auto* dict = std::get_if<std::shared_ptr<DictData>>(&item)) {
    CefRefPtr<CefValue> value = new ValueImpl();
    value->SetDictionary(new DictionaryValueImpl(DataRef<DictData>::Owner(*dict)));
    return value;
  }
  if (auto* list = std::get_if<std::shared_ptr<ListData>>(&item)) {
    CefRefPtr<CefValue> value = new ValueImpl();
    value->SetList(new ListValueImpl(DataRef<ListData>::Owner(*list)));
    return value;
  }
  return new ValueImpl(std::move(item));
}

// A null value gives false.
bool ReadItem(CefValue* value, Item* out) { return value && static_cast<ValueImpl*>(value)->Read(out); }

CefRefPtr<CefListValue> MakeListView(const std::shared_ptr<ListData>& data, bool read_only) {
  return new ListValueImpl(DataRef<ListData>::View(data, read_only));
}

std::shared_ptr<ListData> ListDataOf(CefListValue* list) {
  return list ? static_cast<ListValueImpl*>(list)->ref().Lock() : nullptr;
}

}  // namespace cef_internal

using namespace cef_internal;

// A standalone null value.
CefRefPtr<CefValue> CefValue::Create() { return MakeValue(Null{}); }

// Null or empty input gives no binary at all, not an empty one.
CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, size_t data_size) {
  if (!data || data_size == 0) return nullptr;
  auto bytes = static_cast<const unsigned char*>(data);
  auto stored = std::make_shared<BinaryData>(BinaryData{{bytes, bytes + data_size}});
  // The temporary value is dropped at return; the binary wrapper keeps ownership of the bytes.
  return MakeValue(stored)->GetBinary();
}

// Built through MakeValue, handing out its container wrapper, which owns the new empty data and is
// writable.
CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() {
  return MakeValue(std::make_shared<DictData>())->GetDictionary();
}

// Built through MakeValue like the dictionary above, so the list is standalone and writable.
CefRefPtr<CefListValue> CefListValue::Create() { return MakeValue(std::make_shared<ListData>())->GetList(); }
