/*
 * Builds the byte streams that the division tests feed to the dividers: two 32-byte markers,
 * seeded 131072-byte blocks and filler, plus helpers that write and read them as files.
 * referenceDivide scans a stream and returns the block bytes a divider should extract, so tests
 * can compare against it. WorkDir creates a temporary root, moves the process into root/work in
 * SetUp and back to the earlier directory in TearDown, so relative paths used by the code under
 * test stay inside the temporary tree.
 */
#include "stream_builder.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace divtest {

Bytes zeroMarker()
{
    Bytes m(32, 0);
    m[24] = 0xFE;
    return m;
}

Bytes patternMarker()
{
    Bytes m;
    for (int i = 0; i < 8; ++i)
        m.insert(m.end(), {0xFE, 0x60, 0x60, 0x60});
    return m;
}

Bytes block(unsigned seed)
{
    Bytes b(kBlock);
    // The seed is multiplied into the starting state, and each byte is the top eight bits of a
    // linear congruential step, so the same seed always gives the same block and tests can rebuild
    // it to compare.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<unsigned char>(x >> 24);
        // Both markers contain 0xFE, so mapping it to 0x7E means no 32-byte window that lies
        // wholly inside a block can match.
        if (v == 0xFE)
            v = 0x7E;
    }
    return b;
}

Bytes filler(std::size_t n, unsigned char value)
{
    return Bytes(n, value);
}

void append(Bytes& to, const Bytes& what, int times)
{
    for (int i = 0; i < times; ++i)
        to.insert(to.end(), what.begin(), what.end());
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

Bytes referenceDivide(const Bytes& s, const Bytes& marker, unsigned step, unsigned perBlock,
                      bool& shortEnd)
{
    Bytes out;
    shortEnd = false;
    std::size_t pos = 0;
    unsigned count = 0;
    // Example with four markers then a block, perBlock 4 and step 32: the windows at 0, 32, 64 and
    // 96 match, the fourth leaves pos at 128, and bytes 128 to 131199 are taken.
    while (pos + 32 <= s.size()) {
        const bool match = std::memcmp(&s[pos], marker.data(), 32) == 0;
        pos += 32;
        if (match && ++count == perBlock) {
            count = 0;
            // If fewer than kBlock bytes follow the due marker, shortEnd is set and the scan
            // stops, and the partial block is not copied.
            if (s.size() - pos < kBlock) {
                shortEnd = true;
                break;
            }
            out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(pos),
                       s.begin() + static_cast<std::ptrdiff_t>(pos + kBlock));
            pos += kBlock;
        }
        // Any step other than 1 advances the full 32. With step 1 the net advance is one byte, and
        // after a block the next window starts 31 bytes before the block's end.
        if (step == 1)
            pos -= 31;
    }
    return out;
}

void WorkDir::SetUp()
{
    ASSERT_TRUE(root_.isValid());
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    saved_ = here;
    mkdir(root() + "/work");
    ASSERT_EQ(::chdir((root() + "/work").c_str()), 0);
}

void WorkDir::TearDown()
{
    // Restores the directory saved in SetUp so the next test does not start inside this test's
    // temporary tree.
    ASSERT_EQ(::chdir(saved_.c_str()), 0);
}

void WorkDir::mkdir(const std::string& path)
{
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

}  // namespace divtest
