#include "batch_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

static_assert(sizeof(std::complex<float>) == 8, "a sample is two packed floats");

namespace {

constexpr std::size_t kChunkBytes = 1u << 20;

// Writes all of [data, data + size); false with errno set on failure. A full
// disk shows as a short write followed by ENOSPC.
bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

CaptureFileResult writeCaptureFile(const std::string& path, const std::vector<std::complex<float>>& block,
                                   std::size_t fileSamples, const std::function<void()>& betweenChunks)
{
    CaptureFileResult result;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.status = CaptureFileResult::OpenFailed;
        result.reason = std::strerror(errno);
        return result;
    }

    static const std::vector<char> zeros(kChunkBytes, 0);
    const std::size_t fileBytes = fileSamples * sizeof(std::complex<float>);
    const std::size_t dataBytes = std::min(block.size(), fileSamples) * sizeof(std::complex<float>);
    const char* data = reinterpret_cast<const char*>(block.data());
    bool ok = true;
    for (std::size_t at = 0; ok && at < fileBytes;) {
        const std::size_t chunk = std::min(kChunkBytes, fileBytes - at);
        if (at < dataBytes) {
            const std::size_t part = std::min(chunk, dataBytes - at);
            ok = writeAll(fd, data + at, part);
            at += part;
        } else {
            ok = writeAll(fd, zeros.data(), chunk);
            at += chunk;
        }
        if (ok && betweenChunks)
            betweenChunks();
    }
    int savedErrno = ok ? 0 : errno;
    // A file system that reports a failed write only at close (NFS, quotas)
    // must not leave a short file that looks whole.
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(path.c_str());
        result.status = CaptureFileResult::WriteFailed;
        result.reason = std::strerror(savedErrno);
    }
    return result;
}
