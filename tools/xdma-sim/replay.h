#pragma once
// Card-to-host frames rendered beforehand and kept in memory, so the board
// can send a scene at any rate for next to no work of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xdmasim {

class ReplayFrames {
public:
    // Reads whole 160000-byte frames from `path`; false with a message when
    // the file cannot be read, is empty or does not hold whole frames.
    bool load(const std::string& path, std::string& error);

    size_t count() const { return count_; }
    // Frame i modulo the number of frames.
    const uint8_t* frame(uint64_t i) const;

private:
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};

}  // namespace xdmasim
