#pragma once
// The process-wide side of the log consoles: descriptors 1 and 2 are shared
// by every console, so who redirected them over whom is kept in one place.
//
// Consoles stack: each makes 1 and 2 refer to its own pipe and keeps what
// they referred to before. Removing the top console gives 1 and 2 back;
// removing one below hands what it kept to the console above, so the
// descriptors end where they started whatever the order of removal.
//
// The original descriptors (before the first console) are kept open, as
// copies, while any console exists: everything a console shows also goes
// there, so the terminal still sees the program's output.
//
// All functions are thread-safe (one mutex); no call blocks on I/O.

#include <cerrno>

namespace logconsole {

struct Terminal {
    int out = -1;        // copy of descriptor 1 before the first console
    int err = -1;        // copy of descriptor 2 before the first console
    bool first = false;  // no console existed before this one
};

// Takes a reference on the original descriptors (copied by the first call).
Terminal acquireTerminal();
// Drops the reference; the last one closes the copies.
void releaseTerminal();

// Makes 1 refer to outWrite and 2 to errWrite on behalf of owner. 0, or
// -errno (no change) on failure.
int pushRedirection(const void* owner, int outWrite, int errWrite);
// Undoes owner's redirection as described above; nothing when owner has none.
void popRedirection(const void* owner);

}  // namespace logconsole
