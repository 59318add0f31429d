#pragma once
// Percent progress on standard error for long runs.

#include <cstdint>
#include <string>

class Progress {
public:
    // Shown when `total` is at least 256 MiB, or always when `force` is set.
    Progress(std::string label, std::uint64_t total, bool force);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` bytes of the total are finished.
    void update(std::uint64_t done);

private:
    std::string label_;
    std::uint64_t total_;
    bool shown_;
    int last_ = -1;
};
