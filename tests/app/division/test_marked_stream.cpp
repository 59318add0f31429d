// The buffered scanner against the literal window-by-window scan.

#include "marked_stream.h"
#include "stream_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>

using namespace divtest;

namespace {

// One parameter set of the comparison. name labels the instance and its failures; marker, step and
// perBlock go unchanged to referenceDivide and, as a ScanRule, to scan_marked_stream.
struct Rule {
    const char* name;
    MarkerKind marker;
    unsigned step;
    unsigned perBlock;
};

// Both marker kinds, steps of 1 and 32, and one or four markers per block. The instantiation uses
// each name verbatim as a test-name suffix, so it may hold only letters, digits and underscores.
const Rule kRules[] = {
    {"zero_step1_every4", MarkerKind::Zero, 1, 4},
    {"zero_step1_every1", MarkerKind::Zero, 1, 1},
    {"zero_step32_every4", MarkerKind::Zero, 32, 4},
    {"pattern_step32_every4", MarkerKind::Pattern, 32, 4},
    {"pattern_step1_every4", MarkerKind::Pattern, 1, 4},
};

// gtest finds this through argument-dependent lookup, so failure messages show the rule's name
// instead of its raw bytes.
void PrintTo(const Rule& r, std::ostream* os)
{
    *os << r.name;
}

Bytes markerOf(MarkerKind k)
{
    return k == MarkerKind::Zero ? zeroMarker() : patternMarker();
}

// Recordings as they come: groups of markers, on and off the 32-byte grid,
// stray markers, markers cut by a block's end, partial pattern runs, and
// enough length to cross the scanner's buffer several times.
Bytes randomStream(unsigned seed, MarkerKind kind, std::size_t target)
{
    // Seeded, so each seed rebuilds the same stream on every run and a failure can be replayed.
    std::mt19937 rng(seed);
    const Bytes marker = markerOf(kind);
    Bytes s;
    // Block contents come from a counter starting at seed times 1000, so successive blocks differ
    // and seeds 1, 2 and 3 start from different contents.
    unsigned blockSeed = seed * 1000;
    while (s.size() < target) {
        // Seven cases drawn uniformly; 0 and 1 share a body, which gives aligned marker groups two
        // chances in seven.
        switch (rng() % 7) {
        case 0:
        case 1:
            // Pads to the next multiple of 32 three times in four. At size 70 it adds (32 - 6) %
            // 32 = 26 bytes; at size 64 the outer modulo makes the pad 0.
            if (rng() % 4 != 0)  // back on the 32-byte grid, mostly
                append(s, filler((32 - s.size() % 32) % 32));
            append(s, marker, 4);
            append(s, block(blockSeed++));
            break;
        case 2:
            append(s, marker, 1 + static_cast<int>(rng() % 5));
            break;
        case 3:
            append(s, filler(1 + rng() % 70, static_cast<unsigned char>(rng() % 2 ? 0x00 : 0x60)));
            break;
        case 4: {  // a marker whose head is the tail of the block before it
            Bytes b = block(blockSeed++);
            // cut is 1 to 31. The marker's first cut bytes overwrite the block's last cut bytes,
            // and the rest of the marker follows the block, so a whole marker straddles the
            // block's end.
            const std::size_t cut = 1 + rng() % 31;
            std::copy(marker.begin(), marker.begin() + static_cast<std::ptrdiff_t>(cut),
                      b.end() - static_cast<std::ptrdiff_t>(cut));
            append(s, marker, 4);
            append(s, b);
            s.insert(s.end(), marker.begin() + static_cast<std::ptrdiff_t>(cut), marker.end());
            break;
        }
        case 5:  // half a pattern marker, then the rest shifted
            s.insert(s.end(), marker.begin(), marker.begin() + 16);
            append(s, filler(rng() % 4, 0x60));
            break;
        default:
            append(s, block(blockSeed++));
            break;
        }
    }
    // Two separate draws: whether to cut, then by how much, 0 to 4095 bytes. The multi-megabyte
    // target leaves the stream far longer than any cut.
    if (rng() % 2)
        s.resize(s.size() - rng() % 4096);  // a last block cut short, sometimes
    return s;
}

class ScanAgainstReference : public WorkDir, public ::testing::WithParamInterface<Rule> {};

TEST_P(ScanAgainstReference, SameBlocksAndEndOnRandomRecordings)
{
    const Rule rule = GetParam();
    for (unsigned seed = 1; seed <= 3; ++seed) {
        // 9u << 20 is 9 MiB, 9437184 bytes, the size the generator must reach before it stops.
        const Bytes stream = randomStream(seed, rule.marker, 9u << 20);
        writeFile("in.bin", stream);
        // referenceDivide sets this when its scan ended on a short block, which decides the end
        // expected from the scanner.
        bool refShort = false;
        const Bytes expected =
            referenceDivide(stream, markerOf(rule.marker), rule.step, rule.perBlock, refShort);

        const int fd = ::open("in.bin", O_RDONLY);
        ASSERT_GE(fd, 0);
        Bytes got;
        std::uint64_t lastProgress = 0;
        const ScanResult r = scan_marked_stream(
            fd, ScanRule{rule.marker, rule.step, rule.perBlock},
            [&](const unsigned char* b) {
                got.insert(got.end(), b, b + kBlock);
                return BlockAction::StepBack;
            },
            [&](std::uint64_t done, std::uint64_t total) {
                EXPECT_GE(done, lastProgress);
                EXPECT_EQ(total, stream.size());
                lastProgress = done;
            });
        ::close(fd);
        // Placed after the scan, so it labels only the checks below with the rule and seed.
        SCOPED_TRACE(::testing::Message() << rule.name << " seed " << seed);
        EXPECT_GT(expected.size(), 4 * kBlock);  // the stream really exercises blocks
        EXPECT_EQ(got.size(), expected.size());
        // Compared as a bool so that a mismatch of several megabytes is not printed in full.
        EXPECT_TRUE(got == expected);
        EXPECT_EQ(r.end, refShort ? ScanEnd::ShortBlock : ScanEnd::EndOfInput);
        EXPECT_EQ(r.blocks * kBlock, expected.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, ScanAgainstReference, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

class Scan : public WorkDir {
protected:
    // Writes the stream to in.bin and scans it, giving every block the same action. Returns each
    // block's bytes and fills r with the scan result.
    std::vector<Bytes> scan(const Bytes& stream, ScanRule rule, ScanResult& r,
                            BlockAction action = BlockAction::StepBack)
    {
        writeFile("in.bin", stream);
        const int fd = ::open("in.bin", O_RDONLY);
        std::vector<Bytes> blocks;
        r = scan_marked_stream(fd, rule, [&](const unsigned char* b) {
            blocks.emplace_back(b, b + kBlock);
            return action;
        });
        ::close(fd);
        return blocks;
    }
};

// With the step back, the block's last bytes open the next window: a marker
// cut by the block's end is seen. Continuing right after the block misses it.
TEST_F(Scan, StepBackDecidesWhetherAMarkerCutByTheBlockEndCounts)
{
    Bytes b1 = block(1);
    std::fill(b1.end() - 24, b1.end(), 0x00);
    Bytes s;
    append(s, zeroMarker(), 4);
    append(s, b1);
    s.insert(s.end(), {0xFE, 0, 0, 0, 0, 0, 0, 0});
    append(s, zeroMarker(), 3);
    append(s, block(2));

    ScanResult r;
    // StepBack is expected to give two blocks. Only three whole markers come before block(2), so
    // the fourth match must come from b1's zeroed tail and the bytes after it. NoStepBack finds
    // only b1.
    EXPECT_EQ(scan(s, {MarkerKind::Zero, 1, 4}, r).size(), 2u);
    EXPECT_EQ(scan(s, {MarkerKind::Zero, 1, 4}, r, BlockAction::NoStepBack).size(), 1u);
}

TEST_F(Scan, StopEndsTheScanAtOnce)
{
    Bytes s;
    for (unsigned i = 0; i < 3; ++i) {
        append(s, patternMarker(), 4);
        append(s, block(i));
    }
    ScanResult r;
    // Stop on the first of three blocks must end with that single block and report Stopped rather
    // than EndOfInput.
    EXPECT_EQ(scan(s, {MarkerKind::Pattern, 32, 4}, r, BlockAction::Stop).size(), 1u);
    EXPECT_EQ(r.end, ScanEnd::Stopped);
}

TEST_F(Scan, EmptyAndTinyInputsEndWithoutBlocks)
{
    // All-zero inputs up to 127 bytes long, each expected to give no block and a plain EndOfInput.
    for (std::size_t n : {0u, 1u, 31u, 32u, 127u}) {
        ScanResult r;
        EXPECT_TRUE(scan(Bytes(n, 0), {MarkerKind::Zero, 1, 4}, r).empty());
        EXPECT_EQ(r.end, ScanEnd::EndOfInput) << n;
    }
}

// A recording still being written: what was there when the scan started is
// no bound on what it reads, nor on the room it keeps for a block.
TEST_F(Scan, BlocksWrittenAfterTheScanStartedAreFound)
{
    for (const ScanRule rule : {ScanRule{MarkerKind::Pattern, 32, 4}, ScanRule{MarkerKind::Zero, 1, 1}}) {
        const Bytes marker = markerOf(rule.marker);
        // Only 1024 bytes exist when the scan starts, so both expected blocks must come from data
        // appended during it.
        writeFile("in.bin", filler(1024));  // on the 32-byte grid
        const int perBlock = static_cast<int>(rule.matchesPerBlock);
        Bytes later;
        append(later, marker, perBlock);
        append(later, block(7));
        append(later, marker, perBlock);
        append(later, block(8));

        const int fd = ::open("in.bin", O_RDONLY);
        // O_APPEND makes these writes land at the file's end, whatever position the scanner's own
        // descriptor is at.
        const int writer = ::open("in.bin", O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_GE(writer, 0);
        bool written = false;
        std::vector<Bytes> blocks;
        const ScanResult r = scan_marked_stream(
            fd, rule,
            [&](const unsigned char* b) {
                blocks.emplace_back(b, b + kBlock);
                return BlockAction::StepBack;
            },
            [&](std::uint64_t, std::uint64_t) {
                // The first progress call appends both marker groups and blocks at once. written
                // stays false after a short write, so the write is tried again on the next call.
                if (!written)
                    written = ::write(writer, later.data(), later.size()) == static_cast<ssize_t>(later.size());
            });
        ::close(writer);
        ::close(fd);
        ASSERT_TRUE(written);
        EXPECT_EQ(r.end, ScanEnd::EndOfInput);
        ASSERT_EQ(blocks.size(), 2u) << "step " << rule.step;
        EXPECT_TRUE(blocks[0] == block(7));
        EXPECT_TRUE(blocks[1] == block(8));
    }
}

TEST_F(Scan, AnUnreadableDescriptorIsAReadFailure)
{
    // A directory opens read-only, but read on it fails with EISDIR, so the scan must report
    // ReadFailed with a nonzero error. The default ScanRule is enough, since nothing is ever read.
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const ScanResult r = scan_marked_stream(fd, {}, [](const unsigned char*) {
        return BlockAction::StepBack;
    });
    ::close(fd);
    EXPECT_EQ(r.end, ScanEnd::ReadFailed);
    EXPECT_NE(r.error, 0);
}

}  // namespace
