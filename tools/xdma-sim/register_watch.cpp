/*
 * Counts closes of the watched node that follow a write, through inotify. start makes a
 * non-blocking descriptor; loop sleeps in poll and drains on each wake, while writes drains first
 * so it sees closes already queued even before loop wakes. The mutex keeps both drains from
 * reading events at once.
 */
#include "register_watch.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace xdmasim {

RegisterWatch::~RegisterWatch()
{
    if (fd_ >= 0)
        close(fd_);
}

bool RegisterWatch::start(const std::string& node, std::string& error)
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Identical events in a row are merged by the kernel until read; the
    // opens between the closes keep every close apart.
    if (fd_ < 0 || inotify_add_watch(fd_, node.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        error = "cannot watch " + node + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void RegisterWatch::loop()
{
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // Interrupted waits retry; any other poll failure ends the thread.
        if (poll(&p, 1, -1) < 0 && errno != EINTR)
            return;
        drain();
    }
}

uint64_t RegisterWatch::writes()
{
    drain();
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void RegisterWatch::drain()
{
    std::lock_guard<std::mutex> lock(mutex_);
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t r = read(fd_, buf, sizeof buf);
        // The descriptor is non-blocking, so an empty queue ends the drain here instead of
        // waiting.
        if (r <= 0)
            return;
        for (ssize_t at = 0; at < r;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
            if (event->mask & IN_CLOSE_WRITE)
                ++writes_;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace xdmasim
