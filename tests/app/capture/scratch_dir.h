/*
 * Gives each test its own directory made by mkdtemp under the system temporary path. A failed
 * creation leaves the path empty, which valid() reports. The destructor deletes the whole tree and
 * ignores errors, and copying is disabled so that only one owner removes it.
 */
#pragma once
// A temporary directory for one test, removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <string>

class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelt-rec-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            dir = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool valid() const { return !dir.empty(); }
    const std::filesystem::path& path() const { return dir; }

private:
    std::filesystem::path dir;
};
