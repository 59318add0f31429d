#pragma once
// Building marked block streams for the division tests, and a working
// directory of their own (the dividers use paths relative to it).

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

namespace divtest {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kBlock = 131072;

Bytes zeroMarker();
Bytes patternMarker();
// 131072 bytes that never contain 0xFE, so no marker can match inside them.
Bytes block(unsigned seed);
Bytes filler(std::size_t n, unsigned char value = 0x11);
void append(Bytes& to, const Bytes& what, int times = 1);

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
bool exists(const std::string& path);

// The literal scan: read a 32-byte window, compare, step back 31 bytes for a
// 1-byte step; the counter is reset only by a block. Returns the blocks'
// bytes concatenated; `shortEnd` tells whether a due block was cut short.
Bytes referenceDivide(const Bytes& stream, const Bytes& marker, unsigned step, unsigned perBlock,
                      bool& shortEnd);

// Runs each test in <tmp>/work, so that "../x" lands in <tmp>/x.
class WorkDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string root() const { return root_.path().toStdString(); }
    static void mkdir(const std::string& path);

private:
    QTemporaryDir root_;
    std::string saved_;
};

}  // namespace divtest
