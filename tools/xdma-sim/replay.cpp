/*
 * Reads a file of frames whole into memory in 64 KiB chunks and keeps it only if it is non-empty
 * and an exact multiple of KOVRA_FRAME_SIZE. frame then wraps any index onto the stored frames.
 */
#include "replay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kovra_frame_format.h"

namespace xdmasim {

bool ReplayFrames::load(const std::string& path, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot read " + path;
        return false;
    }
    if (bytes.empty() || bytes.size() % KOVRA_FRAME_SIZE != 0) {
        error = path + " does not hold whole frames of " + std::to_string(KOVRA_FRAME_SIZE) + " bytes (" +
                std::to_string(bytes.size()) + " bytes)";
        return false;
    }
    // Stored only on success, so a failed load leaves earlier frames in place.
    bytes_ = std::move(bytes);
    count_ = bytes_.size() / KOVRA_FRAME_SIZE;
    return true;
}

const uint8_t* ReplayFrames::frame(uint64_t i) const
{
    // count_ starts at 0, so this needs a successful load first; with 3 frames, i = 7 gives frame
    // 1.
    return bytes_.data() + static_cast<size_t>(i % count_) * KOVRA_FRAME_SIZE;
}

}  // namespace xdmasim
