/*
 * Implements CEF's V8 value and context interfaces over an in-memory model rather than a script
 * engine. Each context is a ContextState, and objects, arrays and functions are Heap records that
 * keep only a weak link to it, so they stop answering once the context is invalidated or freed. A
 * V8ValueImpl stores primitives inline and shares a Heap for objects; values are copied into
 * storage as Slots, where every number becomes a double. A per-thread, per-render-process stack of
 * contexts decides the current and entered contexts. New objects go into the current context, and
 * a function call pushes contexts for its duration. A function runs either a CefV8Handler or a
 * ScriptBody, and a thrown message becomes an exception on the called value.
 */
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <variant>

#include "src/string_units.h"
#include "src/task_queue.h"
#include "src/v8_internal.h"

namespace cef_internal {
namespace {

// Declared ahead so Slot can hold it.
struct Heap;
struct Undefined {};
struct JsNull {};
// A value as stored in an object, array or argument list; numbers are doubles.
using Slot = std::variant<Undefined, JsNull, bool, double, std::u16string, std::shared_ptr<Heap>>;

struct ContextState {
  // Cleared by InvalidateV8Context; every Heap of the context then reports dead.
  bool valid = true;
  // The state owns its global object while the Heap points back weakly, so the two form no
  // ownership cycle.
  std::shared_ptr<Heap> global;
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefFrame> frame;
};

struct Property {
  Slot value;
  // Bit flags; READONLY, DONTDELETE and DONTENUM are honoured below.
  int attributes = V8_PROPERTY_ATTRIBUTE_NONE;
};

// An object, array or function, owned by the context it was created in.
struct Heap {
  enum Kind { kObject, kArray, kFunction };

  Heap(Kind k, const std::shared_ptr<ContextState>& c) : kind(k), context(c) {}
  bool Alive() const {
    auto state = context.lock();
    return state && state->valid;
  }

  Kind kind;
  std::weak_ptr<ContextState> context;
  // Indexed keys stay in numeric order and named keys in insertion order, which is the order
  // GetKeys lists them.
  std::map<uint32_t, Property> indexed;
  std::vector<std::pair<std::u16string, Property>> named;
  // Raised by SetIndexed and CreateArray only; deleting elements never lowers it.
  uint32_t length = 0;  // arrays
  std::u16string function_name;
  // Set by CreateFunction; a function made by CreateScriptFunction has a body and no handler.
  CefRefPtr<CefV8Handler> handler;
  ScriptBody body;
};

// One entry of a render process's context stack: entered explicitly
// (Enter, a callback's context, the context a function is called with) or
// only running (the called function's own context).
struct StackEntry {
  std::shared_ptr<ContextState> state;
  bool entered;
};

// Each render process has its own stack; code outside any render-process
// task (a test's own code) has one too, under 0.
thread_local std::map<int, std::vector<StackEntry>> t_stacks;

std::vector<StackEntry>& Stack() {
  const TaskQueue* running = TaskQueue::Current();
  // Example: a task on the renderer queue with render id 3 uses t_stacks[3]; browser tasks and
  // code outside any task share key 0.
  return t_stacks[running && running->thread() == TID_RENDERER ? running->render_id() : 0];
}

// The context whose code runs: the top of the stack.
std::shared_ptr<ContextState> CurrentState() {
  const auto& stack = Stack();
  return stack.empty() ? nullptr : stack.back().state;
}

// The context entered last.
std::shared_ptr<ContextState> EnteredState() {
  const auto& stack = Stack();
  // Entries pushed only as running are skipped.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (it->entered) return it->state;
  return nullptr;
}

// Keeps contexts on the stack for the length of a call.
class EnterScope {
 public:
  // Binds to the stack current at construction.
  EnterScope() : stack_(Stack()) {}
  void Push(const std::shared_ptr<ContextState>& state, bool entered) {
    stack_.push_back({state, entered});
    ++count_;
  }
  // Pops exactly the entries this scope pushed, which requires code inside the call to leave the
  // stack as it found it.
  ~EnterScope() { stack_.resize(stack_.size() - count_); }

 private:
  std::vector<StackEntry>& stack_;
  size_t count_ = 0;
};

// "0" to "4294967294" without leading zeros name array elements.
bool ParseIndex(const std::u16string& key, uint32_t* index) {
  // Rejects "007". The ten-digit limit keeps n below 10^10, so the uint64 never overflows.
  if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == u'0')) return false;
  uint64_t n = 0;
  for (char16_t c : key) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c - u'0');
  }
  // 4294967295 itself is excluded and so stays a named key.
  if (n >= UINT32_MAX) return false;
  *index = static_cast<uint32_t>(n);
  return true;
}

class V8ExceptionImpl : public CefV8Exception {
 public:
  // Carries only a message; every position and line accessor reports 0 or empty.
  explicit V8ExceptionImpl(const CefString& message) : message_(message) {}
  CefString GetMessage() override { return message_; }
  CefString GetSourceLine() override { return CefString(); }
  CefString GetScriptResourceName() override { return CefString(); }
  int GetLineNumber() override { return 0; }
  int GetStartPosition() override { return 0; }
  int GetEndPosition() override { return 0; }
  int GetStartColumn() override { return 0; }
  int GetEndColumn() override { return 0; }

 private:
  CefString message_;
  IMPLEMENT_REFCOUNTING(V8ExceptionImpl);
};

class V8ValueImpl : public CefV8Value {
 public:
  enum Kind { kUndefined, kNull, kBool, kInt, kUInt, kDouble, kString, kHeap };

  explicit V8ValueImpl(Kind kind) : kind_(kind) {}

  // Numbers go through Number, so an integral double read back comes out as Int or UInt.
  static CefRefPtr<V8ValueImpl> FromSlot(const Slot& slot) {
    if (std::holds_alternative<Undefined>(slot)) return new V8ValueImpl(kUndefined);
    if (std::holds_alternative<JsNull>(slot)) return new V8ValueImpl(kNull);
    if (auto* b = std::get_if<bool>(&slot)) return Bool(*b);
    if (auto* s = std::get_if<std::u16string>(&slot)) return String(*s);
    if (auto* heap = std::get_if<std::shared_ptr<Heap>>(&slot)) return FromHeap(*heap);
    return Number(std::get<double>(slot));
  }
  static CefRefPtr<V8ValueImpl> FromHeap(std::shared_ptr<Heap> heap) {
    return Make(kHeap, &V8ValueImpl::heap_, std::move(heap));
  }
  static CefRefPtr<V8ValueImpl> Bool(bool b) { return Make(kBool, &V8ValueImpl::bool_, b); }
  static CefRefPtr<V8ValueImpl> String(std::u16string s) { return Make(kString, &V8ValueImpl::string_, std::move(s)); }
  static CefRefPtr<V8ValueImpl> Double(double d) { return Make(kDouble, &V8ValueImpl::double_, d); }
  static CefRefPtr<V8ValueImpl> Int(int32 i) { return Make(kInt, &V8ValueImpl::int_, i); }
  static CefRefPtr<V8ValueImpl> UInt(uint32 u) { return Make(kUInt, &V8ValueImpl::uint_, u); }
  // A number read back from the engine.
  static CefRefPtr<V8ValueImpl> Number(double d) {
    // Examples: 2.5 and -0.0 stay Double, 3.0 becomes Int, 3e9 becomes UInt, and 5e9 and -3e9 stay
    // Double.
    if (std::trunc(d) != d || (d == 0 && std::signbit(d))) return Double(d);
    if (d >= INT32_MIN && d <= INT32_MAX) return Int(static_cast<int32>(d));
    if (d >= 0 && d <= UINT32_MAX) return UInt(static_cast<uint32>(d));
    return Double(d);
  }

  // Every integer kind turns into a double here, so kind is recomputed on reading: CreateUInt(5)
  // stored in an object reads back as kInt.
  Slot ToSlot() const {
    switch (kind_) {
      case kUndefined: return Undefined{};
      case kNull: return JsNull{};
      case kBool: return bool_;
      case kInt: return static_cast<double>(int_);
      case kUInt: return static_cast<double>(uint_);
      case kDouble: return double_;
      case kString: return string_;
      case kHeap: return heap_;
    }
    return Undefined{};
  }
  const std::shared_ptr<Heap>& heap() const { return heap_; }

  // Primitives are always valid; an object is valid only while its context is alive.
  bool IsValid() override { return !heap_ || heap_->Alive(); }
  bool IsUndefined() override { return kind_ == kUndefined; }
  bool IsNull() override { return kind_ == kNull; }
  bool IsBool() override { return kind_ == kBool; }
  // As in the platform: both integer kinds answer to both integer checks,
  // and every number is a double.
  bool IsInt() override { return kind_ == kInt || kind_ == kUInt; }
  bool IsUInt() override { return kind_ == kInt || kind_ == kUInt; }
  bool IsDouble() override { return kind_ == kInt || kind_ == kUInt || kind_ == kDouble; }
  bool IsString() override { return kind_ == kString; }
  // A value whose context is gone answers false to all object checks.
  bool IsObject() override { return Object() != nullptr; }
  bool IsArray() override { return Object() && heap_->kind == Heap::kArray; }
  bool IsFunction() override { return Object() && heap_->kind == Heap::kFunction; }
  bool IsSame(CefRefPtr<CefV8Value> that) override {
    auto* other = static_cast<V8ValueImpl*>(that.get());
    if (!other) return false;
    // Objects compare by Heap identity. Strings and numbers match only the same V8ValueImpl, so
    // two separate CreateInt(1) values are not the same.
    if (heap_ || other->heap_) return heap_ == other->heap_;
    if (kind_ == kUndefined || kind_ == kNull) return kind_ == other->kind_;
    if (kind_ == kBool) return other->kind_ == kBool && bool_ == other->bool_;
    return other == this;
  }

  bool GetBoolValue() override { return kind_ == kBool && bool_; }
  int32 GetIntValue() override {
    if (kind_ == kInt) return int_;
    // Any non-integer kind gives 0, including a kDouble holding 2.0.
    return kind_ == kUInt ? static_cast<int32>(uint_) : 0;
  }
  uint32 GetUIntValue() override {
    if (kind_ == kUInt) return uint_;
    return kind_ == kInt ? static_cast<uint32>(int_) : 0;
  }
  double GetDoubleValue() override {
    if (kind_ == kDouble) return double_;
    if (kind_ == kInt) return int_;
    return kind_ == kUInt ? uint_ : 0;
  }
  CefString GetStringValue() override { return kind_ == kString ? FromUnits(string_) : CefString(); }

  bool HasException() override { return exception_ != nullptr; }
  CefRefPtr<CefV8Exception> GetException() override { return exception_; }
  bool ClearException() override {
    // Always succeeds, whether or not an exception was set.
    exception_ = nullptr;
    return true;
  }

  bool HasValue(const CefString& key) override { return Find(cef_internal::Units(key)) != nullptr; }
  bool HasValue(int index) override { return index >= 0 && Find(static_cast<uint32_t>(index)) != nullptr; }
  bool DeleteValue(const CefString& key) override {
    if (!Object()) return false;
    uint32_t index;
    // Numeric keys are routed to the indexed map, so "1" and 1 name the same property.
    if (ParseIndex(cef_internal::Units(key), &index)) return DeleteIndexed(index);
    auto& named = heap_->named;
    for (auto it = named.begin(); it != named.end(); ++it) {
      if (it->first != cef_internal::Units(key)) continue;
      // A DONTDELETE property is kept, yet true is still returned, as it is when no property has
      // the name.
      if (!(it->second.attributes & V8_PROPERTY_ATTRIBUTE_DONTDELETE)) named.erase(it);
      break;
    }
    return true;
  }
  bool DeleteValue(int index) override { return index >= 0 && Object() && DeleteIndexed(static_cast<uint32_t>(index)); }
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    if (!Object()) return nullptr;
    const Property* property = Find(cef_internal::Units(key));
    // A missing property gives undefined; null means this value is not a live object.
    return FromSlot(property ? property->value : Slot(Undefined{})).get();
  }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    if (index < 0 || !Object()) return nullptr;
    const Property* property = Find(static_cast<uint32_t>(index));
    return FromSlot(property ? property->value : Slot(Undefined{})).get();
  }
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) override {
    // A value from a dead context is refused.
    if (!Object() || !value || !value->IsValid()) return false;
    const std::u16string name = cef_internal::Units(key);
    uint32_t index;
    if (ParseIndex(name, &index)) return SetIndexed(index, value, attribute);
    for (auto& [existing, property] : heap_->named) {
      if (existing != name) continue;
      // An existing name is updated in place and keeps its position in key order.
      return Assign(property, value, attribute);
    }
    heap_->named.emplace_back(name, Property{Impl(value)->ToSlot(), attribute});
    return true;
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    if (index < 0 || !Object() || !value || !value->IsValid()) return false;
    return SetIndexed(static_cast<uint32_t>(index), value, V8_PROPERTY_ATTRIBUTE_NONE);
  }
  bool GetKeys(std::vector<CefString>& keys) override {
    if (!Object()) return false;
    for (const auto& [index, property] : heap_->indexed)
      if (!(property.attributes & V8_PROPERTY_ATTRIBUTE_DONTENUM)) keys.push_back(std::to_string(index));
    for (const auto& [name, property] : heap_->named)
      if (!(property.attributes & V8_PROPERTY_ATTRIBUTE_DONTENUM)) keys.push_back(FromUnits(name));
    return true;
  }

  // Non-arrays, and arrays of dead contexts, report 0.
  int GetArrayLength() override { return IsArray() ? static_cast<int>(heap_->length) : 0; }

  CefString GetFunctionName() override { return IsFunction() ? FromUnits(heap_->function_name) : CefString(); }
  CefRefPtr<CefV8Handler> GetFunctionHandler() override { return IsFunction() ? heap_->handler : nullptr; }
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) override;
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                   CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override;

 private:
  static V8ValueImpl* Impl(const CefRefPtr<CefV8Value>& value) { return static_cast<V8ValueImpl*>(value.get()); }
  template <class T>
  static CefRefPtr<V8ValueImpl> Make(Kind kind, T V8ValueImpl::*field, T content) {
    CefRefPtr<V8ValueImpl> value = new V8ValueImpl(kind);
    // Writes the one field that matches kind; the other fields keep their defaults.
    value.get()->*field = std::move(content);
    return value;
  }

  // The object behind this value while its context lives.
  Heap* Object() const { return heap_ && heap_->Alive() ? heap_.get() : nullptr; }

  const Property* Find(const std::u16string& key) const {
    if (!Object()) return nullptr;
    uint32_t index;
    if (ParseIndex(key, &index)) return Find(index);
    for (const auto& [name, property] : heap_->named)
      if (name == key) return &property;
    return nullptr;
  }
  const Property* Find(uint32_t index) const {
    if (!Object()) return nullptr;
    auto it = heap_->indexed.find(index);
    return it == heap_->indexed.end() ? nullptr : &it->second;
  }
  static bool Assign(Property& property, const CefRefPtr<CefV8Value>& value, cef_v8_propertyattribute_t attribute) {
    // Writing a READONLY property is ignored but still reports success.
    if (property.attributes & V8_PROPERTY_ATTRIBUTE_READONLY) return true;
    property = Property{Impl(value)->ToSlot(), attribute};
    return true;
  }
  bool SetIndexed(uint32_t index, const CefRefPtr<CefV8Value>& value, cef_v8_propertyattribute_t attribute) {
    auto it = heap_->indexed.find(index);
    if (it != heap_->indexed.end()) return Assign(it->second, value, attribute);
    heap_->indexed.emplace(index, Property{Impl(value)->ToSlot(), attribute});
    // Setting index 5 on an empty array makes its length 6; objects and functions keep length 0.
    if (heap_->kind == Heap::kArray && index >= heap_->length) heap_->length = index + 1;
    return true;
  }
  bool DeleteIndexed(uint32_t index) {
    auto it = heap_->indexed.find(index);
    if (it != heap_->indexed.end() && !(it->second.attributes & V8_PROPERTY_ATTRIBUTE_DONTDELETE))
      heap_->indexed.erase(it);
    return true;
  }

  Kind kind_;
  bool bool_ = false;
  int32 int_ = 0;
  uint32 uint_ = 0;
  double double_ = 0;
  std::u16string string_;
  std::shared_ptr<Heap> heap_;
  // Set by the last ExecuteFunctionWithContext that threw; a later call clears it first.
  CefRefPtr<CefV8Exception> exception_;
  IMPLEMENT_REFCOUNTING(V8ValueImpl);
};

class V8ContextImpl : public CefV8Context {
 public:
  explicit V8ContextImpl(std::shared_ptr<ContextState> state) : state_(std::move(state)) {}

  bool IsValid() override { return state_->valid; }
  CefRefPtr<CefBrowser> GetBrowser() override { return state_->browser; }
  CefRefPtr<CefFrame> GetFrame() override { return state_->frame; }
  CefRefPtr<CefV8Value> GetGlobal() override {
    return state_->valid ? V8ValueImpl::FromHeap(state_->global).get() : nullptr;
  }
  bool Enter() override {
    if (!state_->valid) return false;
    // Each Enter needs a matching Exit while this context is still on top of the stack.
    Stack().push_back({state_, true});
    return true;
  }
  bool Exit() override {
    auto& stack = Stack();
    // Fails when anything sits above the entry, such as a running-only entry during a call, or
    // when the top entry was not entered.
    if (stack.empty() || stack.back().state != state_ || !stack.back().entered) return false;
    stack.pop_back();
    return true;
  }
  bool IsSame(CefRefPtr<CefV8Context> that) override {
    return that && static_cast<V8ContextImpl*>(that.get())->state_ == state_;
  }

  const std::shared_ptr<ContextState>& state() const { return state_; }

 private:
  std::shared_ptr<ContextState> state_;
  IMPLEMENT_REFCOUNTING(V8ContextImpl);
};

CefRefPtr<CefV8Value> V8ValueImpl::ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) {
  // With an empty stack there is no context to call in, so nothing runs.
  std::shared_ptr<ContextState> current = CurrentState();
  if (!current) return nullptr;
  return ExecuteFunctionWithContext(new V8ContextImpl(current), object, arguments);
}

CefRefPtr<CefV8Value> V8ValueImpl::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                              CefRefPtr<CefV8Value> object,
                                                              const CefV8ValueList& arguments) {
  if (!IsFunction() || !context || !context->IsValid()) return nullptr;
  // A null receiver means the context's global object; any other non-object receiver is refused.
  if (object && !object->IsObject()) return nullptr;
  CefV8ValueList args;
  for (const auto& argument : arguments) {
    if (!argument || !argument->IsValid()) return nullptr;
    // Arguments are copied through Slots, so CreateDouble(2.0) reaches the handler as an Int.
    args.push_back(FromSlot(Impl(argument)->ToSlot()).get());
  }
  exception_ = nullptr;
  CefRefPtr<CefV8Value> receiver = object ? object : context->GetGlobal();

  // Native code of the function runs in the context the function belongs to.
  EnterScope scope;
  // The given context becomes the entered one. The function's own context is pushed as
  // running-only when it differs, so it becomes current for native code. IsFunction has already
  // checked that the own context is alive.
  scope.Push(static_cast<V8ContextImpl*>(context.get())->state(), true);
  std::shared_ptr<ContextState> own = heap_->context.lock();
  if (own != CurrentState()) scope.Push(own, false);

  std::optional<std::string> thrown;
  CefRefPtr<CefV8Value> result;
  if (heap_->handler) {
    CefString exception;
    // A handler returning false has its result discarded and the call yields undefined. A
    // non-empty exception string makes the call throw.
    if (heap_->handler->Execute(FromUnits(heap_->function_name), receiver, args, result, exception)) {
      if (!exception.empty()) thrown = exception.ToString();
    } else {
      result = nullptr;
    }
  } else {
    // The body reports a throw by setting thrown.
    result = heap_->body(receiver, args, thrown);
  }
  if (thrown) {
    // Example: a thrown "x" gives the message "Uncaught Error: x".
    exception_ = new V8ExceptionImpl("Uncaught Error: " + *thrown);
    return nullptr;
  }
  // A missing result, or one from a dead context, becomes undefined.
  if (!result || !result->IsValid()) return new V8ValueImpl(kUndefined);
  return FromSlot(Impl(result)->ToSlot()).get();
}

// A new object, array or function in the entered context.
std::shared_ptr<Heap> NewHeap(Heap::Kind kind) {
  std::shared_ptr<ContextState> current = CurrentState();
  // Without a current, valid context nothing can be created; callers then return null.
  if (!current || !current->valid) return nullptr;
  return std::make_shared<Heap>(kind, current);
}

}  // namespace

CefRefPtr<CefV8Value> CreateScriptFunction(const CefString& name, ScriptBody body) {
  std::shared_ptr<Heap> heap = NewHeap(Heap::kFunction);
  // Without a body, the new heap is dropped and null is returned.
  if (!heap || !body) return nullptr;
  heap->function_name = cef_internal::Units(name);
  heap->body = std::move(body);
  return V8ValueImpl::FromHeap(heap).get();
}

CefRefPtr<CefV8Context> CreateV8Context(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  auto state = std::make_shared<ContextState>();
  // The new context is valid but on no stack until entered.
  state->global = std::make_shared<Heap>(Heap::kObject, state);
  state->browser = browser;
  state->frame = frame;
  return new V8ContextImpl(state);
}

void InvalidateV8Context(CefV8Context* context) {
  const std::shared_ptr<ContextState>& state = static_cast<V8ContextImpl*>(context)->state();
  // Clearing global frees its Heap once no value holds it. Values that still hold it fail Alive
  // from here on.
  state->valid = false;
  state->global = nullptr;
  state->browser = nullptr;
  state->frame = nullptr;
}

}  // namespace cef_internal

using cef_internal::V8ValueImpl;

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  auto current = cef_internal::CurrentState();
  // Each call makes a new wrapper; compare contexts with IsSame, not by pointer.
  return current ? new cef_internal::V8ContextImpl(current) : nullptr;
}

CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
  auto entered = cef_internal::EnteredState();
  return entered ? new cef_internal::V8ContextImpl(entered) : nullptr;
}

bool CefV8Context::InContext() { return cef_internal::CurrentState() != nullptr; }

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() { return new V8ValueImpl(V8ValueImpl::kUndefined); }
CefRefPtr<CefV8Value> CefV8Value::CreateNull() { return new V8ValueImpl(V8ValueImpl::kNull); }
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) { return V8ValueImpl::Bool(value).get(); }
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32 value) { return V8ValueImpl::Int(value).get(); }
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32 value) { return V8ValueImpl::UInt(value).get(); }
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) { return V8ValueImpl::Double(value).get(); }
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  return V8ValueImpl::String(cef_internal::Units(value)).get();
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor,
                                               CefRefPtr<CefV8Interceptor> interceptor) {
  // Accessors and interceptors are not supported, so asking for one gives null.
  if (accessor || interceptor) return nullptr;
  auto heap = cef_internal::NewHeap(cef_internal::Heap::kObject);
  return heap ? V8ValueImpl::FromHeap(heap).get() : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  auto heap = cef_internal::NewHeap(cef_internal::Heap::kArray);
  if (!heap) return nullptr;
  // A negative or zero length gives an empty array.
  heap->length = length > 0 ? static_cast<uint32_t>(length) : 0;
  return V8ValueImpl::FromHeap(heap).get();
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  // A handler is required; without one, null is returned.
  auto heap = handler ? cef_internal::NewHeap(cef_internal::Heap::kFunction) : nullptr;
  if (!heap) return nullptr;
  heap->function_name = cef_internal::Units(name);
  heap->handler = handler;
  return V8ValueImpl::FromHeap(heap).get();
}
