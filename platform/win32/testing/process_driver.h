// Test driver: the process functions' test hooks.
#pragma once

#include "win32/base.h"

namespace win32::testing {

// NtQuerySystemInformation asks for at least this many bytes while the scope lives.
class MinimumProcessBufferScope {
 public:
  explicit MinimumProcessBufferScope(ULONG bytes);
  ~MinimumProcessBufferScope();
  MinimumProcessBufferScope(const MinimumProcessBufferScope&) = delete;
  MinimumProcessBufferScope& operator=(const MinimumProcessBufferScope&) = delete;
};

}  // namespace win32::testing

namespace win32::testing {

// OpenProcess refuses the process (ERROR_ACCESS_DENIED) whenever any of
// `access` is asked for, while the scope lives.
class RefusedProcessScope {
 public:
  RefusedProcessScope(DWORD pid, DWORD access);
  ~RefusedProcessScope();
  RefusedProcessScope(const RefusedProcessScope&) = delete;
  RefusedProcessScope& operator=(const RefusedProcessScope&) = delete;

 private:
  DWORD pid_;
};

// TerminateProcess reports success for the process but ends nothing, while the scope lives.
class TerminateWithoutEffectScope {
 public:
  explicit TerminateWithoutEffectScope(DWORD pid);
  ~TerminateWithoutEffectScope();
  TerminateWithoutEffectScope(const TerminateWithoutEffectScope&) = delete;
  TerminateWithoutEffectScope& operator=(const TerminateWithoutEffectScope&) = delete;

 private:
  DWORD pid_;
};

}  // namespace win32::testing
