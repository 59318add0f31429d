/*
 * Test support for the DMA tool tests, built from plain files and redirected descriptors.
 * BoardFiles owns a temporary directory and a node-directory scope built on it. Its helpers create
 * sized files standing in for device nodes, and read or write whole files or single 32-bit words
 * at byte offsets. ConsoleCapture sends descriptors 1 and 2 into unlinked temporary files from
 * construction until finish(), which puts them back and keeps the text. out() and err() call
 * finish() themselves, so reading either ends the capture, and later calls return the same
 * strings.
 */
#pragma once
// A board made of plain files in a temporary directory (ZELT_XDMA_DIR points
// there while the object lives), and the console output of the code under
// test captured from both standard streams.

#include "scratch_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dmatest {

class BoardFiles {
public:
    // Without nodes; add them with the functions below.
    BoardFiles() : scratch_("zelt-dma-test"), nodes_(scratch_.path()) {}
    BoardFiles(const BoardFiles&) = delete;
    BoardFiles& operator=(const BoardFiles&) = delete;

    const std::string& dir() const { return scratch_.path(); }
    std::string path(const std::string& name) const { return scratch_.file(name); }

    // The user register window (1 MiB) and the control node (one page).
    void add_register_nodes(size_t user_size = 1 << 20, size_t control_size = 4096)
    {
        make_file("xdma0_user", user_size);
        make_file("xdma0_control", control_size);
    }
    // Creates or truncates the file and sets its size, so a remade file starts out zero-filled. A
    // failing ASSERT here ends only this helper, not the calling test.
    void make_file(const std::string& name, size_t size)
    {
        const int fd = open(path(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
    }
    void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        zt::write_file(path(name), bytes);
    }
    std::vector<uint8_t> read_bytes(const std::string& name) const { return zt::read_file(path(name)); }
    static std::vector<uint8_t> read_path(const std::string& file) { return zt::read_file(file); }
    void set_word(const std::string& name, uint64_t offset, uint32_t value) const
    {
        zt::set_register(path(name), offset, value);
    }
    uint32_t word(const std::string& name, uint64_t offset) const
    {
        // A fixed sentinel is returned when the file cannot be opened or holds fewer than 4 bytes
        // at offset; the word is read in host byte order.
        uint32_t value = 0xdeadbeef;
        const int fd = open(path(name).c_str(), O_RDONLY);
        if (fd >= 0) {
            if (pread(fd, &value, 4, static_cast<off_t>(offset)) != 4)
                value = 0xdeadbeef;
            close(fd);
        }
        return value;
    }

private:
    // Declared first on purpose: nodes_ is built from scratch_.path(), so scratch_ must already
    // exist.
    zt::TempDir scratch_;
    zt::NodeDirScope nodes_;
};

inline std::vector<uint8_t> pattern(size_t n, uint8_t seed = 1)
{
    std::vector<uint8_t> v(n);
    // The i / 251 term shifts the sequence every 251 bytes, so the 7-step byte ramp does not
    // simply repeat every 256 bytes.
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
    return v;
}

// Captures what standard output and standard error receive, at the
// descriptor level (printf, iostreams and perror alike), until finish().
class ConsoleCapture {
public:
    // Flushing first keeps earlier buffered output out of the capture. Each temporary file is
    // unlinked at once and lives only as an open descriptor, while saved_ keeps the original
    // descriptors 1 and 2.
    ConsoleCapture()
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        for (int i = 0; i < 2; ++i) {
            const int fd = i + 1;
            char tmpl[] = "/tmp/zelt-console.XXXXXX";
            files_[i] = mkstemp(tmpl);
            unlink(tmpl);
            saved_[i] = dup(fd);
            dup2(files_[i], fd);
        }
    }
    ~ConsoleCapture() { finish(); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    void finish()
    {
        if (done_)
            return;
        done_ = true;
        std::cout.flush();
        std::cerr.flush();
        // Flushing again before restoring makes the capture receive output still buffered by the
        // code under test.
        std::fflush(nullptr);
        for (int i = 0; i < 2; ++i) {
            dup2(saved_[i], i + 1);
            close(saved_[i]);
            std::string text;
            char buf[65536];
            ssize_t r;
            off_t at = 0;
            // pread from offset 0, because the descriptor's own position sits at the end of what
            // was written.
            while ((r = pread(files_[i], buf, sizeof buf, at)) > 0) {
                text.append(buf, static_cast<size_t>(r));
                at += r;
            }
            close(files_[i]);
            (i == 0 ? out_ : err_) = text;
        }
    }
    const std::string& out()
    {
        finish();
        return out_;
    }
    const std::string& err()
    {
        finish();
        return err_;
    }

private:
    int files_[2] = {-1, -1};
    int saved_[2] = {-1, -1};
    bool done_ = false;
    std::string out_;
    std::string err_;
};

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    // A trailing newline gives no empty last line, but an empty line in the middle is kept: a,
    // newline, newline, b gives a, empty, b.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

inline size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Searching again from one past each hit counts overlapping matches: aa occurs twice in aaa.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace dmatest
