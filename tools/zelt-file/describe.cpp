/*
 * Guesses the kind of a file from its size, its first 2048 bytes and three marker scans, then
 * prints the size, the kind, each scan's counts and any SigMF metadata. Each scan opens the file
 * again on its own descriptor and reads it from the start, and one progress bar spans all three.
 * The kind is the first test that matches in a fixed order, so a file that fits several shapes
 * gets the earliest.
 */
#include "commands.h"
#include "progress.h"
#include "nr_numerology.h"
#include "zelt_constants.h"

#include <cstring>
#include <fstream>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Count {
    const char* what;
    ScanRule rule;
    ScanResult result;
};

// Reads little-endian whatever the host's byte order.
std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Channels of a transmit package: its symbols start with four 0x5A5A5A5A
// words per channel, followed by the "PACT" tag of channel 0.
std::uint64_t packageChannels(const std::vector<unsigned char>& head)
{
    std::size_t words = 0;
    // Counts leading filler words; it stops at the first other word or where the head ends.
    while ((words + 1) * 4 <= head.size() && le32(&head[words * 4]) == 0x5A5A5A5Au)
        ++words;
    // The filler must be whole groups of four and leave room for one more word inside the head. A
    // head made only of filler returns 0.
    if (words == 0 || words % 4 != 0 || (words + 1) * 4 > head.size())
        return 0;
    // For example, 32 filler words followed by the PACT tag give 8 channels.
    return le32(&head[words * 4]) == NRNumerology::encodeTag("PACT") ? words / 4 : 0;
}

}  // namespace

int runDescribe(const FileOptions& o)
{
    const std::string& path = o.inputs[0];
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return fail(2, path + ": " + std::strerror(errno));
    // Folders, devices and other non-regular files are refused before anything is read.
    if (!S_ISREG(st.st_mode))
        return fail(2, path + ": not a regular file");
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);

    std::vector<unsigned char> head(2048);
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return fail(2, path + ": cannot open");
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        // Shrinks to what was read, so for a file under 2048 bytes the head is the whole file.
        head.resize(static_cast<std::size_t>(in.gcount()));
    }

    Count counts[] = {
        {"pattern marker, 32-byte step, every 4th", {MarkerKind::Pattern, 32, 4}, {}},
        {"zero marker, 32-byte step, every 4th", {MarkerKind::Zero, 32, 4}, {}},
        {"zero marker, 1-byte step, every 4th", {MarkerKind::Zero, 1, 4}, {}},
    };
    {
        Progress bar("describe", size * 3, o.progress);
        std::uint64_t base = 0;
        for (Count& c : counts) {
            // A new descriptor for each scan, so every scan starts at offset 0.
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return fail(2, path + ": cannot open");
            c.result = scan_marked_stream(
                fd, c.rule, [](const unsigned char*) { return BlockAction::StepBack; },
                [&](std::uint64_t done, std::uint64_t) { bar.update(base + done); });
            ::close(fd);
            if (c.result.end == ScanEnd::ReadFailed)
                return fail(1, path + ": read failed: " + std::strerror(c.result.error));
            // Moves the bar on by one file length per scan, since its total is three times the
            // size.
            base += size;
        }
    }

    const std::uint64_t channels = packageChannels(head);
    // Zero when there are no channels; the `channels &&` test below keeps this from being used as
    // a divisor.
    const std::uint64_t symbolBytes = channels * NUM_POINTS_PER_SYMBOL * 4;
    const std::uint32_t first = head.size() >= 4 ? le32(head.data()) : 0;
    std::string kind;
    // Order matters. A 44-byte file whose first word is 10 is a word-vector file (4 + 4 × 10), and
    // one whose first word is 5 is a column file (4 + 8 × 5).
    if (size == 0) {
        kind = "empty";
    } else if (channels && size % symbolBytes == 0) {
        kind = "transmit package, " + std::to_string(channels) + " channels, " +
               std::to_string(size / symbolBytes) + " frames";
    } else if (counts[0].result.blocks > 0) {
        kind = "marked block stream (pattern marker)";
    } else if (counts[1].result.blocks > 0 || counts[2].result.blocks > 0) {
        kind = "marked block stream (zero marker)";
    } else if (size == 8388608) {
        // 1048576 samples of two 4-byte floats are exactly 8388608 bytes.
        kind = "capture file, 1048576 samples of two float32";
    } else if (size >= 4 && size == 4 + 4ull * first) {
        kind = "word-vector file, " + std::to_string(first) + " words";
    } else if (size >= 4 && size == 4 + 8ull * first) {
        kind = "column file, " + std::to_string(first) + " samples";
    } else if (size > 0 && size % BLOCK_SIZE == 0) {
        // Instants are taken as 32 bytes: 4 bytes for each of 8 channels.
        kind = "result file, " + std::to_string(size / BLOCK_SIZE) + " blocks (" +
               std::to_string(size / 32) + " instants of 8 channels)";
    } else if (size % 4 == 0) {
        kind = "32-bit words (channel file or raw words), " + std::to_string(size / 4) + " words";
    } else {
        kind = "unknown";
    }

    std::cout << "file: " << path << "\n"
              << "size: " << size << " bytes\n"
              << "kind: " << kind << "\n";
    for (const Count& c : counts) {
        std::cout << c.what << ": " << c.result.matches << " markers, " << c.result.blocks
                  << " blocks";
        if (c.result.end == ScanEnd::ShortBlock)
            std::cout << ", last block cut short";
        std::cout << "\n";
    }
    printMetadata(path);
    std::cout.flush();
    return 0;
}
