/*
 * Plays the installer for a plug-in under test. The constructor zeroes a block of
 * INST_VARIABLE_COUNT variables of string_size units each and fills the extra parameters with
 * do-nothing services. Load opens the library, and then Call looks up an export and passes it the
 * variables, the stack top and those services. Push and Pop keep a linked stack of GlobalAlloc
 * blocks headed by top_, which the plug-in may also change during a call. The destructor frees any
 * entries that are left before it closes the library.
 */
#include "nsis/testing/installer_driver.h"

#include <dlfcn.h>

#include <algorithm>

namespace nsis::testing {
namespace {

// These stand in for the installer's services: no code segment runs, a file name passes unchanged,
// and callback registration reports 1.
int NoCodeSegment(int, HWND) { return 0; }
void NoValidation(char16_t*) {}
int NoCallback(HMODULE, PluginCallback) { return 1; }

}  // namespace

Installer::Installer(int string_size)
    : string_size_(string_size), variables_(static_cast<size_t>(string_size) * INST_VARIABLE_COUNT, u'\0') {
  extra_.ExecuteCodeSegment = &NoCodeSegment;
  extra_.validate_filename = &NoValidation;
  extra_.RegisterPluginCallback = &NoCallback;
}

Installer::~Installer() {
  while (top_) Pop();
  if (library_) dlclose(library_);
}

bool Installer::Load(const std::string& library_path) {
  library_ = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    const char* reason = dlerror();
    error_ = reason ? reason : "dlopen failed";
    return false;
  }
  return true;
}

void Installer::SetVariable(int index, const std::u16string& text) {
  // Slot index * string_size_; for example INST_INSTDIR (21) with 1024 units starts at unit 21504.
  char16_t* slot = variables_.data() + static_cast<size_t>(index) * string_size_;
  // Text is cut to string_size_ - 1 units so that the terminator still fits in the slot.
  const size_t n = std::min(text.size(), static_cast<size_t>(string_size_ - 1));
  std::copy_n(text.data(), n, slot);
  slot[n] = u'\0';
}

std::u16string Installer::Variable(int index) const {
  return std::u16string(variables_.data() + static_cast<size_t>(index) * string_size_);
}

void Installer::Push(const std::u16string& text) {
  // GPTR gives zero-filled memory, so the units after the copied text already end the string; the
  // block has room for at least string_size_ units after the header.
  auto* entry = static_cast<stack_t*>(GlobalAlloc(GPTR, sizeof(stack_t) + string_size_ * sizeof(char16_t)));
  const size_t n = std::min(text.size(), static_cast<size_t>(string_size_ - 1));
  std::copy_n(text.data(), n, entry->text);
  entry->next = top_;
  top_ = entry;
}

bool Installer::HasExport(const std::string& function) const {
  return library_ && dlsym(library_, function.c_str()) != nullptr;
}

bool Installer::Call(const std::string& function, bool null_stack) {
  if (!library_) return false;
  void* symbol = dlsym(library_, function.c_str());
  if (!symbol) return false;
  auto call = reinterpret_cast<PluginFunction>(symbol);
  // With null_stack the export gets a null stack-top pointer; otherwise its own pushes and pops
  // change top_ directly.
  call(parent, string_size_, variables_.data(), null_stack ? nullptr : &top_, &extra_);
  return true;
}

std::u16string Installer::Pop() {
  if (!top_) return {};
  stack_t* entry = top_;
  top_ = entry->next;
  // The text is copied out before GlobalFree releases the entry.
  std::u16string text(entry->text);
  GlobalFree(entry);
  return text;
}

size_t Installer::Depth() const {
  size_t depth = 0;
  for (stack_t* entry = top_; entry; entry = entry->next) ++depth;
  return depth;
}

std::u16string ToU16(const std::string& utf8) {
  // One wide unit per UTF-8 byte, plus one, is always enough; resize keeps only the n units
  // written, or none when the conversion fails.
  std::wstring wide(utf8.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return ToInstallerText(wide);
}

std::string FromU16(const std::u16string& text) {
  const std::wstring wide = FromInstallerText(text.c_str(), text.size());
  // A code point needs at most four UTF-8 bytes, so two characters get 9 bytes here.
  std::string utf8(wide.size() * 4 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return utf8;
}

}  // namespace nsis::testing
