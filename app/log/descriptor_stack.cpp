/*
 * Keeps a process-wide stack of redirections of descriptors 1 and 2, plus a reference-counted pair
 * of copies of what they were before the first console. All state lives in function-local statics
 * behind one mutex, and every entry point locks it first. pushRedirection saves the current
 * targets as a layer; popRedirection either restores them (top layer) or passes them to the layer
 * above.
 */
#include "descriptor_stack.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace logconsole {
namespace {

// What descriptors 1 and 2 referred to just before owner's redirection; the layer owns savedOut
// and savedErr and closes them when it goes.
struct Layer {
    const void* owner;
    int savedOut;
    int savedErr;
};

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

std::vector<Layer>& layers()
{
    static std::vector<Layer> v;
    return v;
}

Terminal& terminal()
{
    static Terminal t;
    return t;
}

int& terminalUsers()
{
    static int n = 0;
    return n;
}

void closeIfOpen(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

}  // namespace

Terminal acquireTerminal()
{
    std::lock_guard<std::mutex> guard(lock());
    // Later callers get the copies made by the first caller, with first left false.
    Terminal t = terminal();
    t.first = terminalUsers() == 0;
    if (t.first) {
        // The copies go to descriptor 3 or above, so they never land on 0, 1 or 2, and
        // close-on-exec keeps them out of child processes.
        t.out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
        t.err = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        terminal() = t;
    }
    ++terminalUsers();
    return t;
}

void releaseTerminal()
{
    std::lock_guard<std::mutex> guard(lock());
    // An unmatched release leaves the count at zero rather than going negative.
    if (terminalUsers() == 0)
        return;
    if (--terminalUsers() == 0) {
        closeIfOpen(terminal().out);
        closeIfOpen(terminal().err);
        terminal() = Terminal{};
    }
}

int pushRedirection(const void* owner, int outWrite, int errWrite)
{
    std::lock_guard<std::mutex> guard(lock());
    Layer layer{owner, ::fcntl(1, F_DUPFD_CLOEXEC, 3), ::fcntl(2, F_DUPFD_CLOEXEC, 3)};
    // If either copy fails, the other is closed and 1 and 2 are left as they were; the result is
    // the negated errno.
    if (layer.savedOut < 0 || layer.savedErr < 0) {
        const int error = errno;
        closeIfOpen(layer.savedOut);
        closeIfOpen(layer.savedErr);
        return -error;
    }
    // Text stdio still holds belongs to the old destination.
    std::fflush(stdout);
    std::fflush(stderr);
    // If the second dup2 fails after the first succeeded, both descriptors are put back from the
    // saved copies before those are closed.
    if (::dup2(outWrite, 1) < 0 || ::dup2(errWrite, 2) < 0) {
        const int error = errno;
        ::dup2(layer.savedOut, 1);
        ::dup2(layer.savedErr, 2);
        closeIfOpen(layer.savedOut);
        closeIfOpen(layer.savedErr);
        return -error;
    }
    layers().push_back(layer);
    return 0;
}

void popRedirection(const void* owner)
{
    std::lock_guard<std::mutex> guard(lock());
    std::vector<Layer>& v = layers();
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i].owner != owner)
            continue;
        // Top layer: 1 and 2 go straight back to what owner replaced. Example: console A pushes,
        // then B; popping A first closes B's copies of A's pipes and gives B A's saved terminal
        // copies, so popping B later restores the terminal.
        if (i + 1 == v.size()) {
            std::fflush(stdout);
            std::fflush(stderr);
            ::dup2(v[i].savedOut, 1);
            ::dup2(v[i].savedErr, 2);
            closeIfOpen(v[i].savedOut);
            closeIfOpen(v[i].savedErr);
        } else {
            // The layer above saved our pipe; it now restores what we saved.
            Layer& above = v[i + 1];
            closeIfOpen(above.savedOut);
            closeIfOpen(above.savedErr);
            above.savedOut = v[i].savedOut;
            above.savedErr = v[i].savedErr;
        }
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

}  // namespace logconsole

