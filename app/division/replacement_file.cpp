#include "replacement_file.h"

#include <atomic>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<unsigned> g_serial{0};

// A hidden name beside `target` that no other file has, created empty with
// `mode` (the umask still applies to a new file's default).
std::string createTemporary(const std::filesystem::path& target, mode_t mode, bool keepMode, int& error)
{
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    const std::string stem = "." + target.filename().string() + ".part-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = (dir / (stem + std::to_string(g_serial++))).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error = errno;
            return {};
        }
        // A replaced file keeps its permissions.
        if (keepMode)
            ::fchmod(fd, mode);
        ::close(fd);
        return path;
    }
    error = EEXIST;
    return {};
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& target)
{
    namespace fs = std::filesystem;
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
        // A new file (or a dangling link, replaced by the file).
        target_ = target;
        writePath_ = createTemporary(target_, 0, false, error_);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        error_ = EISDIR;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        target_ = writePath_ = target;
        inPlace_ = true;
        return;
    }
    // Renaming needs only the folder's permission; a file the user may not
    // write stays refused as it would be when opened for writing.
    if (::access(target.c_str(), W_OK) != 0) {
        error_ = errno;
        return;
    }
    std::error_code ec;
    const fs::path real = fs::canonical(target, ec);
    if (ec) {
        error_ = ec.value();
        return;
    }
    target_ = real.string();
    writePath_ = createTemporary(real, st.st_mode & 07777, true, error_);
}

ReplacementFile::~ReplacementFile()
{
    if (committed_ || inPlace_ || writePath_.empty())
        return;
    if (stream_.is_open())
        stream_.close();
    ::unlink(writePath_.c_str());
}

std::ofstream& ReplacementFile::stream()
{
    if (!stream_.is_open() && ok() && !stream_.fail())
        stream_.open(writePath_, std::ios::binary | std::ios::trunc);
    return stream_;
}

bool ReplacementFile::commit()
{
    if (committed_)
        return true;
    if (!ok())
        return false;
    if (stream_.is_open())
        stream_.close();
    if (stream_.fail()) {
        if (!error_)
            error_ = EIO;
        return false;
    }
    if (!inPlace_ && ::rename(writePath_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    committed_ = true;
    return true;
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
