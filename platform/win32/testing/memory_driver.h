// Test driver: global memory blocks.
#pragma once

namespace win32::testing {

// GlobalAlloc blocks not yet given back with GlobalFree.
long GlobalBlocksInUse();

}  // namespace win32::testing
