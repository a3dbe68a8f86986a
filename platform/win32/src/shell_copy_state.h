// The shell copy's failure switch, set by the test driver.
#pragma once

namespace win32::internal {

// FO_COPY copies this many files, then fails (as a full or failing disk
// would); a negative number means never.
void SetCopyFailureAfter(int files);

}  // namespace win32::internal
