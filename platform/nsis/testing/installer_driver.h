// Test driver: plays the installer that calls a plug-in. It keeps the
// variables block and the string stack as the installer does, loads the
// plug-in's shared library and calls its exports.
#pragma once

#include <string>
#include <vector>

#include "nsis_plugin.h"

namespace nsis::testing {

class Installer {
 public:
  explicit Installer(int string_size = 1024);
  ~Installer();
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  // Loads the plug-in (dlopen); false with the reason in error().
  bool Load(const std::string& library_path);
  const std::string& error() const { return error_; }

  // Sets a variable (INST_*); the text is cut to string_size - 1 units.
  void SetVariable(int index, const std::u16string& text);
  std::u16string Variable(int index) const;

  // Pushes a string as the installer's Push does.
  void Push(const std::u16string& text);
  // Calls an export with a null stack top when `null_stack`; false when the
  // export is missing.
  bool Call(const std::string& function, bool null_stack = false);
  // Pops the top entry (empty when the stack is empty) and frees it.
  std::u16string Pop();
  size_t Depth() const;
  // Whether an export of that name exists.
  bool HasExport(const std::string& function) const;

  HWND parent = nullptr;

 private:
  int string_size_;
  std::vector<char16_t> variables_;
  stack_t* top_ = nullptr;
  void* library_ = nullptr;
  std::string error_;
  extra_parameters extra_{};
};

std::u16string ToU16(const std::string& utf8);
std::string FromU16(const std::u16string& text);

}  // namespace nsis::testing
