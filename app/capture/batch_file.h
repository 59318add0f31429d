#pragma once
// One capture file: no header, each sample the real then the imaginary part
// as little-endian IEEE-754 single floats, always `fileSamples` samples long.

#include <complex>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct CaptureFileResult {
    enum Status { Written, OpenFailed, WriteFailed };
    Status status = Written;
    std::string reason;  // strerror text when not Written
};

// Writes the first `fileSamples` samples of `block`; a shorter block is
// followed by zero samples up to that length, so every capture file has the
// one size readers expect. Created with mode 0666 before the umask. Every
// write and the close are checked; a file that could not be written whole is
// removed. `betweenChunks`, when set, runs after each 1 MiB written, so a
// caller on an event-driven thread can keep it responsive.
CaptureFileResult writeCaptureFile(const std::string& path, const std::vector<std::complex<float>>& block,
                                   std::size_t fileSamples, const std::function<void()>& betweenChunks = {});
