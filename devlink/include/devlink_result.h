#pragma once
// Results of devlink calls: 0 or a count on success, minus an errno value on
// failure. The two codes the library produces itself have names; every other
// negative result is minus the errno of the failing system call.

#include <cerrno>

namespace devlink {

// A register access on a device that is not open (-9).
constexpr int kErrNotOpen = -EBADF;
// A register access that moved fewer than 4 bytes (-5).
constexpr int kErrShortTransfer = -EIO;

// Text for a result: "Success" for 0 and positive counts, the system's text
// for minus an errno. Never null; the text is static.
const char* result_text(long result);

}  // namespace devlink
