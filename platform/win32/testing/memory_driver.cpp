/*
 * Reports the extern atomic counter g_global_blocks with one load.
 */
#include "win32/testing/memory_driver.h"

#include <atomic>

namespace win32::internal {
extern std::atomic<long> g_global_blocks;
}

namespace win32::testing {

long GlobalBlocksInUse() { return internal::g_global_blocks.load(); }

}  // namespace win32::testing
