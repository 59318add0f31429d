/*
 * Moves bytes between a descriptor and a buffer in chunks no larger than the driver takes, seeking
 * before each chunk when an offset applies. Another thread can give up on a blocked transfer.
 * abandon_transfers sets a shared flag that is checked before each attempt. interrupt_transfer
 * sends SIGUSR2 only to threads that InsideIo has listed for the span of one read or write, so the
 * blocked call returns early and the retry loop then sees the flag. The timespec helpers serve the
 * transfer timing.
 */
#include "dma_utils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <vector>
#include <unistd.h>

namespace {

constexpr long kNanosPerSecond = 1000000000L;
// SIGUSR1 belongs to the driver library's stream workers.
constexpr int kInterruptSignal = SIGUSR2;

// Written by abandon_transfers from any thread and read by the transferring threads, hence atomic.
std::atomic<bool> abandoned{false};

// The threads inside a transfer's read or write. Only they are sent the
// interrupting signal, and only under this lock: a thread that has left its
// read or write (to print its result, say) must not have a later call of its
// own broken into.
std::mutex in_io_mutex;
std::vector<pthread_t> in_io;  // guarded by in_io_mutex

// Lists the calling thread for the lifetime of one object. The destructor erases the entry that
// the constructor pushed for this same thread, so find_if always finds one.
class InsideIo {
public:
    InsideIo()
    {
        std::lock_guard<std::mutex> lock(in_io_mutex);
        in_io.push_back(pthread_self());
    }
    ~InsideIo()
    {
        std::lock_guard<std::mutex> lock(in_io_mutex);
        in_io.erase(std::find_if(in_io.begin(), in_io.end(), [](pthread_t t) { return pthread_equal(t, pthread_self()); }));
    }
    InsideIo(const InsideIo&) = delete;
    InsideIo& operator=(const InsideIo&) = delete;
};

// Does nothing. Its only purpose is that SIGUSR2 interrupts the blocked call rather than taking
// its default action of ending the process.
void ignoreSignal(int) {}

ssize_t report_abandoned(const char* name, const char* verb, uint64_t done, uint64_t size)
{
    std::fprintf(stderr, "%s, %s abandoned after 0x%lx of 0x%lx.\n", name, verb, static_cast<unsigned long>(done),
                 static_cast<unsigned long>(size));
    return -EIO;
}

// Shared shape of both directions; `io` moves one chunk like read()/write().
template <typename Io>
ssize_t move_chunks(const char* name, int fd, uint64_t size, uint64_t base, const char* verb, Io io)
{
    uint64_t done = 0;
    uint64_t offset = base;
    int full_chunks = 0;
    while (done < size) {
        // Example: a size of 0x80000000 goes out as a chunk of 0x7ffff000, then a chunk of 0x1000.
        uint64_t chunk = size - done;
        if (chunk > RW_MAX_SIZE)
            chunk = RW_MAX_SIZE;
        // With a base of 0, the first chunk uses the descriptor's own position. Later chunks seek
        // to base plus the bytes of the full chunks so far.
        if (offset) {
            const off_t at = lseek(fd, static_cast<off_t>(offset), SEEK_SET);
            if (at != static_cast<off_t>(offset)) {
                std::fprintf(stderr, "%s, seek off 0x%lx != 0x%lx.\n", name, static_cast<long>(at),
                             static_cast<unsigned long>(offset));
                std::perror("seek file");
                return -EIO;
            }
        }
        ssize_t rc;
        // A call broken by a signal is retried, unless the flag was set in the meantime, in which
        // case the transfer ends with -EIO.
        do {
            if (abandoned.load())
                return report_abandoned(name, verb, done, size);
            int error;
            {
                InsideIo inside;
                rc = io(done, chunk);
                // errno is saved before InsideIo's destructor runs, because its locking and
                // erasing may overwrite it.
                error = errno;
            }
            errno = error;  // as the read or write left it, for perror below
        } while (rc < 0 && errno == EINTR);
        // Interrupted part way: what moved is counted, and the rest given up.
        if (rc >= 0 && static_cast<uint64_t>(rc) < chunk && abandoned.load())
            return report_abandoned(name, verb, done + static_cast<uint64_t>(rc), size);
        if (rc < 0) {
            std::fprintf(stderr, "%s, %s 0x%lx @ 0x%lx failed %ld.\n", name, verb, static_cast<unsigned long>(chunk),
                         static_cast<unsigned long>(offset), static_cast<long>(rc));
            std::perror(verb[0] == 'r' ? "read file" : "write file");
            return -EIO;
        }
        done += static_cast<uint64_t>(rc);
        // A short chunk ends the transfer; done holds the bytes that did move.
        if (static_cast<uint64_t>(rc) != chunk) {
            std::fprintf(stderr, "%s, %s underflow 0x%lx/0x%lx @ 0x%lx.\n", name, verb, static_cast<long>(rc),
                         static_cast<unsigned long>(chunk), static_cast<unsigned long>(offset));
            break;
        }
        offset += chunk;
        ++full_chunks;
    }
    // The summary line appears only after at least one full chunk, because otherwise the line
    // above already told the whole shortfall. Example: size 0x1000 with a read of 0x800 prints
    // only the per-chunk line.
    if (done != size && full_chunks > 0)
        std::fprintf(stderr, "%s, %s underflow 0x%lx/0x%lx.\n", name, verb, static_cast<unsigned long>(done),
                     static_cast<unsigned long>(size));
    return static_cast<ssize_t>(done);
}

}  // namespace

void abandon_transfers(bool abandon)
{
    abandoned.store(abandon);
}

void interrupt_transfer(pthread_t thread)
{
    // Installed once, without SA_RESTART, so the blocked call returns.
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = ignoreSignal;
        sigemptyset(&action.sa_mask);
        return sigaction(kInterruptSignal, &action, nullptr) == 0;
    }();
    if (!installed)
        return;
    // While this lock is held, a listed thread cannot leave the list. The signal therefore reaches
    // it inside its read or write, or just after it, before any other call of its own.
    std::lock_guard<std::mutex> lock(in_io_mutex);
    for (pthread_t t : in_io)
        if (pthread_equal(t, thread))
            pthread_kill(thread, kInterruptSignal);
}

ssize_t read_to_buffer(const char* name, int fd, char* buffer, uint64_t size, uint64_t base)
{
    return move_chunks(name, fd, size, base, "read",
                       [&](uint64_t done, uint64_t chunk) { return read(fd, buffer + done, chunk); });
}

ssize_t write_from_buffer(const char* name, int fd, const char* buffer, uint64_t size, uint64_t base)
{
    return move_chunks(name, fd, size, base, "write",
                       [&](uint64_t done, uint64_t chunk) { return write(fd, buffer + done, chunk); });
}

int timespec_check(const struct timespec* t)
{
    return (t->tv_nsec < 0 || t->tv_nsec >= kNanosPerSecond) ? -1 : 0;
}

void timespec_sub(struct timespec* end, const struct timespec* start)
{
    if (timespec_check(end) < 0) {
        std::fprintf(stderr, "invalid time #1: %lld.%.9ld.\n", static_cast<long long>(end->tv_sec), end->tv_nsec);
        return;
    }
    if (timespec_check(start) < 0) {
        std::fprintf(stderr, "invalid time #2: %lld.%.9ld.\n", static_cast<long long>(start->tv_sec),
                     start->tv_nsec);
        return;
    }
    // Example: end 5.1 s minus start 3.9 s gives 2 s and −800000000 ns, normalised to 1 s and
    // 200000000 ns.
    end->tv_sec -= start->tv_sec;
    end->tv_nsec -= start->tv_nsec;
    if (end->tv_nsec < 0) {
        end->tv_sec -= 1;
        end->tv_nsec += kNanosPerSecond;
    }
}
