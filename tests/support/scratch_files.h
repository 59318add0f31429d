#pragma once
// Files for tests that stand in for a board or a recording: a temporary
// directory removed with everything in it, the node directory pointed at it,
// whole files written and read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zt {

class TempDir {
public:
    explicit TempDir(const char* prefix = "zelt-test")
    {
        std::string tmpl = std::string("/tmp/") + prefix + ".XXXXXX";
        const char* p = mkdtemp(tmpl.data());
        if (!p)
            ADD_FAILURE() << "mkdtemp failed";
        path_ = p ? p : "/tmp";
    }
    ~TempDir()
    {
        nftw(path_.c_str(), [](const char* f, const struct stat*, int, struct FTW*) { return remove(f); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Points the device nodes at `dir` for the lifetime of the object.
class NodeDirScope {
public:
    explicit NodeDirScope(const std::string& dir) { setenv("ZELT_XDMA_DIR", dir.c_str(), 1); }
    ~NodeDirScope() { unsetenv("ZELT_XDMA_DIR"); }
    NodeDirScope(const NodeDirScope&) = delete;
    NodeDirScope& operator=(const NodeDirScope&) = delete;
};

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t r = write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(r, 0);
        done += static_cast<size_t>(r);
    }
    close(fd);
}

// The whole file; empty when it cannot be opened.
inline std::vector<uint8_t> read_file(const std::string& path)
{
    std::vector<uint8_t> out;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return out;
    uint8_t buf[65536];
    ssize_t r;
    while ((r = read(fd, buf, sizeof buf)) > 0)
        out.insert(out.end(), buf, buf + r);
    close(fd);
    return out;
}

// Writes one 32-bit word of a register-window file.
inline void set_register(const std::string& user_file, uint64_t offset, uint32_t value)
{
    int fd = open(user_file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0) << user_file;
    ASSERT_EQ(pwrite(fd, &value, 4, static_cast<off_t>(offset)), 4);
    close(fd);
}

}  // namespace zt
