#include "fftw_wisdom.h"

#include "fftw_resources.h"

#include <fftw3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kFileName = "fftwf-wisdom";
// A wisdom file of the chain is a few kilobytes; anything far larger is not
// one of ours and is not read into memory.
constexpr long kMaxWisdomBytes = 16L << 20;

std::string cacheDirectory()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')  // relative values are to be ignored
        return std::string(xdg) + "/zelt";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::string(home) + "/.cache/zelt";
    return {};
}

// Only a regular file is read. Something else at that name (a named pipe, a
// device) could keep the reader waiting for ever, at start-up, for data that
// never come; it is opened without blocking and left alone.
bool readFile(const std::string& path, std::string& out)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxWisdomBytes) {
        close(fd);
        return false;
    }
    out.clear();
    char buf[8192];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
        if (static_cast<long>(out.size()) > kMaxWisdomBytes) {
            ok = false;
            break;
        }
    }
    close(fd);
    return ok;
}

// True when nothing but a regular file (or nothing at all) is at `path`, so
// saving may put a file there.
bool mayReplace(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
}

// mkdir -p for the cache directory; false when a part cannot be made.
bool makeDirectories(const std::string& dir)
{
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool writeFileAtomically(const std::string& path, const std::string& text)
{
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        done += static_cast<std::size_t>(w);
    }
    const bool written = done == text.size() && close(fd) == 0;
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
        if (done != text.size())
            close(fd);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string fftwfWisdomPath()
{
    const std::string dir = cacheDirectory();
    return dir.empty() ? dir : dir + "/" + kFileName;
}

bool fftwfImportSavedWisdom()
{
    return fftwfImportWisdomFile(fftwfWisdomPath());
}

bool fftwfImportWisdomFile(const std::string& path)
{
    std::string text;
    if (path.empty() || !readFile(path, text) || text.empty())
        return false;
    std::lock_guard<std::mutex> lock(fftwfPlannerMutex());
    // FFTW parses the whole text and keeps its previous wisdom when any part
    // is malformed or was made by another build or configuration.
    return fftwf_import_wisdom_from_string(text.c_str()) != 0;
}

bool fftwfSaveWisdom()
{
    const std::string path = fftwfWisdomPath();
    if (path.empty())
        return false;
    std::string wisdom;
    {
        std::lock_guard<std::mutex> lock(fftwfPlannerMutex());
        char* exported = fftwf_export_wisdom_to_string();
        if (!exported)
            return false;
        wisdom = exported;
        std::free(exported);  // FFTW allocates the string with malloc
    }
    std::string onDisk;
    if (readFile(path, onDisk) && onDisk == wisdom)
        return true;
    const std::string dir = path.substr(0, path.rfind('/'));
    return makeDirectories(dir) && mayReplace(path) && writeFileAtomically(path, wisdom);
}
