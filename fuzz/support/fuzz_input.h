#pragma once
// What the fuzz targets share: the input as a command line, and the input as
// a file that lives only in memory (the readers under test take paths, and a
// fuzzer must not leave files behind).

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// For a harness's own checking code (a model of the rule under test, a
// comparison of results): left out of the coverage feedback, whose hook on
// every comparison would otherwise cost more than the code under test (not
// inlined, since an inlined copy is instrumented as its caller).
#if defined(__clang__)
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage"), noinline))
#else
#define FUZZ_UNTRACED
#endif

namespace fuzz {

// Whether `n` bytes at `a` and `b` are the same, without memcmp: the
// fuzzer's memcmp hook would weigh every comparison of two blocks.
FUZZ_UNTRACED inline bool sameBytes(const unsigned char* a, const unsigned char* b, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);  // a load, not a call
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    for (; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The input split at its NUL bytes into arguments after `program`, as the
// kernel hands a command line to main(). `argv()` holds argc + 1 pointers,
// the last one null.
class CommandLine {
public:
    CommandLine(const char* program, const std::uint8_t* data, std::size_t size)
    {
        // Sized once and each word made in one go: growing the vectors a
        // word at a time was a fifth of the parsers' runs.
        const char* text = reinterpret_cast<const char*>(data);
        std::size_t n = 1;
        for (std::size_t i = 0; i < size; ++i)
            n += data[i] == 0;
        words.reserve(n + 1);
        words.emplace_back(program);
        std::size_t start = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == 0) {
                words.emplace_back(text + start, i - start);
                start = i + 1;
            }
        }
        if (size > 0 && data[size - 1] != 0)
            words.emplace_back(text + start, size - start);
        pointers.reserve(words.size() + 1);
        for (std::string& w : words)
            pointers.push_back(w.data());
        pointers.push_back(nullptr);
    }

    int argc() const { return static_cast<int>(words.size()); }
    char** argv() { return pointers.data(); }

private:
    std::vector<std::string> words;
    std::vector<char*> pointers;
};

// The bytes as an anonymous in-memory file, reachable by its path
// "/proc/self/fd/N" while this object lives.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size)
    {
        fd = memfd_create("fuzz-input", MFD_CLOEXEC);
        std::size_t done = 0;
        while (fd >= 0 && done < size) {
            const ssize_t n = write(fd, data + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        if (fd >= 0)
            lseek(fd, 0, SEEK_SET);
    }
    ~MemoryFile()
    {
        if (fd >= 0)
            close(fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int descriptor() const { return fd; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }

private:
    int fd = -1;
};

// One in-memory file kept for the whole run and given each input in turn:
// for inputs of hundreds of kilobytes, a new file a run spent its time
// getting and clearing pages. Opening its path gives a descriptor of its own,
// at the start.
class ScratchFile {
public:
    ScratchFile() : fd(memfd_create("fuzz-scratch", MFD_CLOEXEC)) {}
    ~ScratchFile()
    {
        if (fd >= 0)
            close(fd);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // The file becomes exactly these bytes, and descriptor() is at its start.
    // False when that could not be done.
    bool assign(const std::uint8_t* data, std::size_t size)
    {
        if (fd < 0)
            return false;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return ftruncate(fd, static_cast<off_t>(size)) == 0 && lseek(fd, 0, SEEK_SET) == 0;
    }

    int descriptor() const { return fd; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }

private:
    int fd;
};

// Reads values off the front of the input; zeros once it is used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : p(data), left(size) {}
    std::uint8_t byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *p++;
    }
    std::uint32_t u16() { return byte() | (static_cast<std::uint32_t>(byte()) << 8); }
    const std::uint8_t* rest() const { return p; }
    std::size_t restSize() const { return left; }

private:
    const std::uint8_t* p;
    std::size_t left;
};

}  // namespace fuzz
