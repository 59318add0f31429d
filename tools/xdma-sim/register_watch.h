#pragma once
// What the board can see of register writes: the register window is a
// plain file that programs map, so single stores are invisible, but every
// write through the register tool opens the node for writing, stores and
// closes it. The watch counts those closes (two writers whose opens and
// closes interleave may count as one).

#include <cstdint>
#include <mutex>
#include <string>

namespace xdmasim {

class RegisterWatch {
public:
    RegisterWatch() = default;
    ~RegisterWatch();
    RegisterWatch(const RegisterWatch&) = delete;
    RegisterWatch& operator=(const RegisterWatch&) = delete;

    // Starts watching `node`; false with a message.
    bool start(const std::string& node, std::string& error);
    // Thread body: counts closes as they come, until the process ends.
    void loop();
    // Takes in every close already made, then returns the count so far.
    uint64_t writes();

private:
    void drain();

    int fd_ = -1;
    std::mutex mutex_;
    uint64_t writes_ = 0;
};

}  // namespace xdmasim
