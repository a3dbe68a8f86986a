/*
 * Backs GlobalAlloc and GlobalFree with the C heap and counts outstanding blocks: each successful
 * allocation raises g_global_blocks and each non-null free lowers it.
 */
#include "win32/memory.h"

#include <atomic>
#include <cstdlib>

#include "win32/error.h"

namespace win32::internal {
// Blocks handed out and not freed yet.
std::atomic<long> g_global_blocks{0};
}  // namespace win32::internal

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  // A zero-byte request still gets a one-byte block, so success returns a non-null pointer;
  // GMEM_ZEROINIT selects calloc for zeroed memory.
  void* block = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } else {
    ++win32::internal::g_global_blocks;
  }
  return block;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  if (block) --win32::internal::g_global_blocks;
  std::free(block);
  return nullptr;
}
