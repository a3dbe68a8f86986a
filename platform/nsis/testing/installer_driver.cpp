#include "nsis/testing/installer_driver.h"

#include <dlfcn.h>

#include <algorithm>

namespace nsis::testing {
namespace {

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
  char16_t* slot = variables_.data() + static_cast<size_t>(index) * string_size_;
  const size_t n = std::min(text.size(), static_cast<size_t>(string_size_ - 1));
  std::copy_n(text.data(), n, slot);
  slot[n] = u'\0';
}

std::u16string Installer::Variable(int index) const {
  return std::u16string(variables_.data() + static_cast<size_t>(index) * string_size_);
}

void Installer::Push(const std::u16string& text) {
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
  call(parent, string_size_, variables_.data(), null_stack ? nullptr : &top_, &extra_);
  return true;
}

std::u16string Installer::Pop() {
  if (!top_) return {};
  stack_t* entry = top_;
  top_ = entry->next;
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
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    size_t extra;
    if (c < 0x80) cp = c, extra = 0;
    else if ((c >> 5) == 6) cp = c & 0x1F, extra = 1;
    else if ((c >> 4) == 14) cp = c & 0x0F, extra = 2;
    else cp = c & 0x07, extra = 3;
    for (size_t k = 1; k <= extra && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += extra + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string FromU16(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace nsis::testing
