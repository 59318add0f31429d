#pragma once
// A board open that waits until the test lets it go, then opens the
// simulated board with the driver (or fails, as asked): a board slow to
// answer, under the test's control.

#include "board_opener.h"
#include "kovra_api.h"

#include <condition_variable>
#include <mutex>

class HeldOpen {
public:
    BoardOpener opener()
    {
        return [this](const char* options) -> kovra_device_descriptor* {
            std::unique_lock<std::mutex> lock(mutex);
            ++entered;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            released = false;  // the next open is held again
            return fail ? nullptr : kovra_open_device(options);
        };
    }
    // Lets the open that waits (or the next one) go on; `failing`: it fails.
    void release(bool failing = false)
    {
        std::lock_guard<std::mutex> lock(mutex);
        fail = failing;
        released = true;
        changed.notify_all();
    }
    // Opens begun so far.
    int begun()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entered;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool released = false;
    bool fail = false;
};
