/*
 * Serves file version data from a named section of an ELF file, and answers OS version checks
 * against an identity that can be set. BuildBlock reads the section through the section header
 * table and turns each tab-separated line into a flat wide block. GetFileVersionInfoSizeW and
 * GetFileVersionInfoW each rebuild that block from the file, and VerQueryValueW walks it by
 * case-insensitive key. VerSetConditionMask packs a 3-bit condition for each type bit, and
 * VerifyVersionInfoW unpacks those conditions and checks them against the identity stored by
 * SetIdentity.
 */
#include "win32/version.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

namespace {

// Section that zel_stamp_version() adds: lines "<sub-block>\t<text>\n".
constexpr char kSectionName[] = ".zel_version";
// Larger sections are skipped as if absent.
constexpr size_t kMaxSection = 65536;
// This is the first unit of every block. VerQueryValueW refuses data that does not start with it.
constexpr DWORD kBlockMagic = 0x5245565A;  // "ZVER"

bool ReadAt(int fd, uint64_t offset, void* out, size_t size) {
  // A short read counts as a failure.
  return ::pread(fd, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

template <class Ehdr, class Shdr>
bool FindSection(int fd, std::string* contents) {
  Ehdr header;
  // These checks reject a header whose entry size does not match the struct, or whose name-table
  // index is out of range. That keeps the sections[e_shstrndx] access in bounds.
  if (!ReadAt(fd, 0, &header, sizeof header) || header.e_shentsize != sizeof(Shdr) ||
      header.e_shstrndx >= header.e_shnum) {
    return false;
  }
  std::vector<Shdr> sections(header.e_shnum);
  if (!ReadAt(fd, header.e_shoff, sections.data(), sections.size() * sizeof(Shdr))) return false;
  const Shdr& names = sections[header.e_shstrndx];
  for (const Shdr& section : sections) {
    // The buffer spans the name plus its terminator, so only an exact name matches:
    // ".zel_versionX" does not.
    char name[sizeof kSectionName] = {};
    // Sections that are empty, too large, hold no file bytes (SHT_NOBITS), or have a name offset
    // past the string table are skipped.
    if (section.sh_name >= names.sh_size || section.sh_size == 0 || section.sh_size > kMaxSection ||
        section.sh_type == SHT_NOBITS || !ReadAt(fd, names.sh_offset + section.sh_name, name, sizeof name) ||
        std::memcmp(name, kSectionName, sizeof kSectionName) != 0) {
      continue;
    }
    contents->resize(section.sh_size);
    // The first matching section is used.
    return ReadAt(fd, section.sh_offset, contents->data(), contents->size());
  }
  return false;
}

// The version block of a file: a magic number, then pairs of wide texts
// (sub-block, value), ended by an empty sub-block. False with the last error.
bool BuildBlock(LPCWSTR path, std::vector<wchar_t>* block) {
  // A null path becomes an empty path, whose open fails.
  const std::string file = win32::internal::ToUtf8(path, path ? std::wcslen(path) : 0);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return win32::internal::FailFromErrno(file);
  unsigned char ident[EI_NIDENT] = {};
  std::string section;
  bool found = false;
  // A file that is not ELF gives not found. Any class other than ELFCLASS64 is read as 32-bit.
  if (ReadAt(fd, 0, ident, sizeof ident) && std::memcmp(ident, ELFMAG, SELFMAG) == 0) {
    found = ident[EI_CLASS] == ELFCLASS64 ? FindSection<Elf64_Ehdr, Elf64_Shdr>(fd, &section)
                                          : FindSection<Elf32_Ehdr, Elf32_Shdr>(fd, &section);
  }
  ::close(fd);
  if (!found) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  block->assign(1, static_cast<wchar_t>(kBlockMagic));
  size_t start = 0;
  // For example, the section "FileVersion\t1.2\n" gives the magic, "FileVersion\0", "1.2\0" and
  // the final 0. A last line without '\n' is still read.
  while (start < section.size()) {
    size_t end = section.find('\n', start);
    if (end == std::string::npos) end = section.size();
    const std::string line = section.substr(start, end - start);
    start = end + 1;
    const size_t tab = line.find('\t');
    // Lines with no tab, or with an empty sub-block, are skipped. An empty key would end the block
    // early.
    if (tab == std::string::npos || tab == 0) continue;
    for (const std::string& part : {line.substr(0, tab), line.substr(tab + 1)}) {
      const std::wstring wide = win32::internal::FromUtf8(part);
      block->insert(block->end(), wide.begin(), wide.end());
      block->push_back(0);
    }
  }
  // This empty sub-block ends the pairs.
  block->push_back(0);
  return true;
}

std::mutex& OsMutex() {
  static std::mutex m;
  return m;
}
win32::OsIdentity& Identity() {
  // The identity stays default-constructed until SetIdentity is called, and it is guarded by
  // OsMutex.
  static win32::OsIdentity identity;
  return identity;
}

template <class T>
bool Holds(T actual, T wanted, BYTE condition) {
  switch (condition) {
    case VER_EQUAL:
      return actual == wanted;
    case VER_GREATER:
      return actual > wanted;
    case VER_GREATER_EQUAL:
      return actual >= wanted;
    case VER_LESS:
      return actual < wanted;
    case VER_LESS_EQUAL:
      return actual <= wanted;
    default:
      // An unknown condition code never holds.
      return false;
  }
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
  if (handle) *handle = 0;
  std::vector<wchar_t> block;
  if (!BuildBlock(path, &block)) return 0;
  // The size is in bytes, not wide units.
  return static_cast<DWORD>(block.size() * sizeof(wchar_t));
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD size, LPVOID data) {
  std::vector<wchar_t> block;
  // The block is built again from the file here. A buffer sized by an earlier call fails with
  // ERROR_INSUFFICIENT_BUFFER if the section has grown since.
  if (data == nullptr || !BuildBlock(path, &block)) {
    if (data == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (size < block.size() * sizeof(wchar_t)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size() * sizeof(wchar_t));
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID data, LPCWSTR sub_block, LPVOID* buffer, UINT* length) {
  const auto* p = static_cast<const wchar_t*>(data);
  // These failures set no last error.
  if (p == nullptr || sub_block == nullptr || buffer == nullptr || static_cast<DWORD>(p[0]) != kBlockMagic) {
    return FALSE;
  }
  ++p;
  while (*p) {
    const wchar_t* key = p;
    const wchar_t* value = key + std::wcslen(key) + 1;
    const size_t value_length = std::wcslen(value);
    // On a match, buffer points into the caller's data, and length counts wide units including the
    // terminator; "1.2" gives 4.
    if (win32::internal::EqualsNoCase(key, sub_block)) {
      *buffer = const_cast<wchar_t*>(value);
      if (length) *length = static_cast<UINT>(value_length + 1);
      return TRUE;
    }
    p = value + value_length + 1;
  }
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return FALSE;
}

ULONGLONG VerSetConditionMask(ULONGLONG condition_mask, DWORD type_mask, BYTE condition) {
  // A condition of 0 leaves the mask as it was.
  if (condition == 0) return condition_mask;
  // Each of the 8 type bits owns 3 bits at bit*3. For example, type_mask 2 with condition 3 sets
  // bits 3–5 to 3, which adds 0x18. Bits of other types are kept.
  for (int bit = 0; bit < 8; ++bit) {
    if (type_mask & (1u << bit)) {
      condition_mask &= ~(7ULL << (bit * 3));
      condition_mask |= static_cast<ULONGLONG>(condition & 7) << (bit * 3);
    }
  }
  return condition_mask;
}

BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD type_mask, ULONGLONG condition_mask) {
  // Type bits above the low 8 are refused.
  if (info == nullptr || type_mask == 0 || (type_mask & ~0xFFu)) {
    SetLastError(ERROR_BAD_ARGUMENTS);
    return FALSE;
  }
  const win32::OsIdentity os = win32::os_internal::GetIdentity();
  bool holds = true;
  for (int bit = 0; bit < 8; ++bit) {
    const DWORD type = 1u << bit;
    if (!(type_mask & type)) continue;
    const auto condition = static_cast<BYTE>((condition_mask >> (bit * 3)) & 7);
    // A requested type with no condition fails at once, even if an earlier type's check already
    // failed.
    if (condition == 0) {
      SetLastError(ERROR_BAD_ARGUMENTS);
      return FALSE;
    }
    switch (type) {
      case VER_MINORVERSION:
        holds = holds && Holds(os.minor, info->dwMinorVersion, condition);
        break;
      case VER_MAJORVERSION:
        holds = holds && Holds(os.major, info->dwMajorVersion, condition);
        break;
      case VER_BUILDNUMBER:
        holds = holds && Holds(os.build, info->dwBuildNumber, condition);
        break;
      case VER_PLATFORMID:
        holds = holds && Holds(os.platform_id, info->dwPlatformId, condition);
        break;
      case VER_SERVICEPACKMINOR:
        holds = holds && Holds(os.service_pack_minor, info->wServicePackMinor, condition);
        break;
      case VER_SERVICEPACKMAJOR:
        holds = holds && Holds(os.service_pack_major, info->wServicePackMajor, condition);
        break;
      case VER_SUITENAME:
        // 6 (AND): every suite asked for; 7 (OR): at least one.
        holds = holds && (condition == 7 ? (os.suite_mask & info->wSuiteMask) != 0
                                         : (os.suite_mask & info->wSuiteMask) == info->wSuiteMask);
        break;
      case VER_PRODUCT_TYPE:
        holds = holds && Holds(os.product_type, info->wProductType, condition);
        break;
    }
  }
  // Every requested check must hold. Any miss, including a failed "less" check, gives
  // ERROR_OLD_WIN_VERSION.
  if (!holds) {
    SetLastError(ERROR_OLD_WIN_VERSION);
    return FALSE;
  }
  return TRUE;
}

namespace win32::os_internal {

void SetIdentity(const OsIdentity& identity) {
  std::lock_guard<std::mutex> lock(OsMutex());
  Identity() = identity;
}

OsIdentity GetIdentity() {
  std::lock_guard<std::mutex> lock(OsMutex());
  // A copy is returned under the lock, so one VerifyVersionInfoW call checks a single consistent
  // identity.
  return Identity();
}

}  // namespace win32::os_internal
