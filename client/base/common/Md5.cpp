/*
 * Computes MD5 digests by loading MD5Init, MD5Update and MD5Final from Cryptdll.dll once and
 * calling them in that order on a zeroed context. Md5Hex turns the 16 digest bytes into 32
 * lower-case hex digits. FileMd5Hex reads the whole file into memory with one ReadFile and hashes
 * it through Md5Hex. Any failure along the way, from loading the library to reading the file,
 * yields an empty string.
 */
#include "base/common/Md5.h"

#include <windows.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Cryptdll's context record: 88 bytes of state, then the digest.
struct Md5Context {
  ULONG count[2];
  ULONG state[4];
  unsigned char buffer[64];
  unsigned char digest[16];
};

struct Md5Functions {
  void(WINAPI* init)(Md5Context*);
  void(WINAPI* update)(Md5Context*, const unsigned char*, unsigned int);
  void(WINAPI* final)(Md5Context*);
};

// Loaded on first use and kept for the life of the process; a failed load is
// tried again at the next call. Callers see all three functions or none.
const Md5Functions* LoadFunctions() {
  // Double-checked load: the lock-free read serves every call after the first success, and the
  // second read under the mutex stops two threads from both loading.
  static std::atomic<const Md5Functions*> loaded{nullptr};
  static std::mutex mutex;
  if (const Md5Functions* functions = loaded.load(std::memory_order_acquire)) return functions;
  std::lock_guard<std::mutex> lock(mutex);
  if (const Md5Functions* functions = loaded.load(std::memory_order_acquire)) return functions;
  HMODULE module = LoadLibraryW(L"Cryptdll.dll");
  if (!module) return nullptr;
  auto functions = std::make_unique<Md5Functions>();
  functions->init = reinterpret_cast<decltype(functions->init)>(GetProcAddress(module, "MD5Init"));
  functions->update = reinterpret_cast<decltype(functions->update)>(GetProcAddress(module, "MD5Update"));
  functions->final = reinterpret_cast<decltype(functions->final)>(GetProcAddress(module, "MD5Final"));
  if (!functions->init || !functions->update || !functions->final) {
    // Drops the module reference on a partial load, so a failed attempt keeps nothing loaded.
    FreeLibrary(module);
    return nullptr;
  }
  // The table is released and never freed; the acquire loads above pair with this release store.
  loaded.store(functions.release(), std::memory_order_release);
  return loaded.load(std::memory_order_acquire);
}

}  // namespace

std::wstring Md5Hex(const void* bytes, int length) {
  const Md5Functions* md5 = LoadFunctions();
  // A null pointer with length 0 is accepted and hashes empty input.
  if (!md5 || length < 0 || (bytes == nullptr && length > 0)) return std::wstring();
  Md5Context context = {};
  md5->init(&context);
  md5->update(&context, static_cast<const unsigned char*>(bytes), static_cast<unsigned int>(length));
  md5->final(&context);
  wchar_t hex[33];
  // Each swprintf writes two digits and a terminator; the last terminator lands in hex[32], which
  // the returned 32-character string leaves out.
  for (int i = 0; i < 16; ++i) std::swprintf(hex + 2 * i, 3, L"%02x", context.digest[i]);
  return std::wstring(hex, 32);
}

std::wstring FileMd5Hex(const std::wstring& path) {
  // With FILE_SHARE_READ only, opening fails while another handle holds write access, and the
  // result is empty.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::wstring();
  LARGE_INTEGER size;
  std::wstring result;
  // Md5Hex takes an int length, so larger files cannot be hashed.
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= INT_MAX) {
    std::vector<unsigned char> content(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // A single read has to return the whole file; a short read leaves the result empty.
    if (ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr) && read == content.size()) {
      result = Md5Hex(content.data(), static_cast<int>(content.size()));
    }
  }
  CloseHandle(file);
  return result;
}
