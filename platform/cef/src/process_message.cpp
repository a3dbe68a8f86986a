/*
 * Implements process messages as a name plus shared argument data. Create starts an empty writable
 * message. CopyMessage deep-copies the arguments so that a copy shares nothing with its source,
 * and marks the copy read-only when asked. Copy always asks for a writable copy. GetArgumentList
 * returns a view over the shared data, so writes through a writable view change the message
 * itself.
 */
#include "include/cef_process_message.h"

#include "src/process_internal.h"
#include "src/values_internal.h"

namespace cef_internal {
namespace {

class ProcessMessageImpl : public CefProcessMessage {
 public:
  ProcessMessageImpl(const CefString& name, std::shared_ptr<ListData> arguments, bool read_only)
      : name_(name), arguments_(std::move(arguments)), read_only_(read_only) {}

  bool IsValid() override { return true; }
  bool IsReadOnly() override { return read_only_; }
  CefRefPtr<CefProcessMessage> Copy() override { return CopyMessage(this, false); }
  CefString GetName() override { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() override { return MakeListView(arguments_, read_only_); }

  const std::shared_ptr<ListData>& arguments() const { return arguments_; }

 private:
  CefString name_;
  std::shared_ptr<ListData> arguments_;
  bool read_only_;
  IMPLEMENT_REFCOUNTING(ProcessMessageImpl);
};

}  // namespace

CefRefPtr<CefProcessMessage> CopyMessage(CefProcessMessage* message, bool read_only) {
  auto* impl = static_cast<ProcessMessageImpl*>(message);
  // Only messages made by this class may be passed in, because the static_cast assumes
  // ProcessMessageImpl.
  auto arguments = std::get<std::shared_ptr<ListData>>(DeepCopy(Item(impl->arguments())));
  return new ProcessMessageImpl(impl->GetName(), std::move(arguments), read_only);
}

}  // namespace cef_internal

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  return new cef_internal::ProcessMessageImpl(name, std::make_shared<cef_internal::ListData>(), false);
}
