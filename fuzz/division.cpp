// The marked-block scanner and the dividers' common road over a capture
// stream, checked against a direct reading of the scanner's rule: a 32-byte
// window compared with the marker, moved on by the step, a block after every
// n-th match. The stream is the raw input (first byte even) or, so that short
// inputs reach whole 128 KiB blocks, a recipe of markers, noise and runs.

#include "dividers.h"
#include "marked_stream.h"
#include "zelt_constants.h"

#include "fuzz_input.h"

#include <cstring>
#include <ostream>
#include <streambuf>
#include <vector>

namespace {

constexpr std::size_t kMarker = 32;
constexpr std::size_t kBlock = BLOCK_SIZE;
// Four blocks with their markers: every one of the four actions the input
// picks is taken once; longer streams only repeat them.
constexpr std::size_t kMaxStream = 4 * (kBlock + 4 * kMarker);

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// The stream is built into `s`, which keeps its capacity from run to run.
void recipe(fuzz::Bytes& in, std::vector<unsigned char>& s)
{
    s.clear();
    while (in.restSize() > 0 && s.size() < kMaxStream) {
        const std::uint8_t op = in.byte();
        switch (op & 3) {
        case 0: {
            const unsigned char* m = marker_bytes(op & 4 ? MarkerKind::Zero : MarkerKind::Pattern);
            s.insert(s.end(), m, m + kMarker);
            break;
        }
        case 1:  // a run of one byte, up to a little more than a block
            s.insert(s.end(), static_cast<std::size_t>(in.u16()) * 3, in.byte());
            break;
        case 2:  // literal bytes
            for (int n = op >> 2; n > 0; --n)
                s.push_back(in.byte());
            break;
        case 3:  // a marker cut or shifted by a few bytes
            s.insert(s.end(), op >> 5, 0);
            s.insert(s.end(), marker_bytes(MarkerKind::Zero), marker_bytes(MarkerKind::Zero) + ((op >> 2) & 7) * 4);
            break;
        }
    }
}

// The window at `p` is the marker; the first byte is looked at before the
// rest, since most positions of a one-byte step differ there.
FUZZ_UNTRACED bool isMarker(const unsigned char* p, const unsigned char* marker)
{
    return p[0] == marker[0] && fuzz::sameBytes(p, marker, kMarker);
}

struct Model {
    std::uint64_t blocks = 0, matches = 0;
    ScanEnd end = ScanEnd::EndOfInput;
    std::vector<std::size_t> blockStarts;
};

FUZZ_UNTRACED Model model(const unsigned char* s, std::size_t size, const ScanRule& rule,
                          const std::vector<BlockAction>& actions)
{
    Model m;
    const unsigned step = rule.step == 1 ? 1 : 32;
    const unsigned perBlock = rule.matchesPerBlock == 0 ? 1 : rule.matchesPerBlock;
    const unsigned char* marker = marker_bytes(rule.marker);
    unsigned count = 0;
    std::size_t pos = 0;
    while (size - pos >= kMarker) {
        if (!isMarker(s + pos, marker) || (++m.matches, ++count < perBlock)) {
            pos += step;
            continue;
        }
        count = 0;
        const std::size_t start = pos + kMarker;
        if (size - start < kBlock) {
            m.end = ScanEnd::ShortBlock;
            return m;
        }
        const BlockAction a = actions[m.blocks % actions.size()];
        ++m.blocks;
        m.blockStarts.push_back(start);
        if (a == BlockAction::Stop) {
            m.end = ScanEnd::Stopped;
            return m;
        }
        pos = start + kBlock - (step == 1 && a == BlockAction::StepBack ? kMarker - 1 : 0);
    }
    return m;
}

// Counts what the divider writes, keeping nothing.
class CountingBuf : public std::streambuf {
public:
    std::size_t bytes = 0;

protected:
    int_type overflow(int_type c) override
    {
        bytes += 1;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        bytes += static_cast<std::size_t>(n);
        return n;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes in(data, size);
    const std::uint8_t mode = in.byte();
    const std::uint8_t acts = in.byte();
    ScanRule rule;
    rule.marker = mode & 2 ? MarkerKind::Zero : MarkerKind::Pattern;
    rule.step = mode & 4 ? 1 : 32;
    rule.matchesPerBlock = mode & 8 ? 4 : 1;
    std::vector<BlockAction> actions;
    for (int i = 0; i < 4; ++i) {
        const int a = (acts >> (2 * i)) & 3;
        actions.push_back(a == 1 ? BlockAction::NoStepBack : a == 3 ? BlockAction::Stop : BlockAction::StepBack);
    }
    static std::vector<unsigned char> built;
    const unsigned char* stream = in.rest();
    std::size_t length = in.restSize();
    if (mode & 1) {
        recipe(in, built);
        stream = built.data();
        length = built.size();
    }

    const Model want = model(stream, length, rule, actions);
    static fuzz::ScratchFile file;
    check(file.assign(stream, length));
    std::vector<std::size_t> starts;
    const ScanResult got = scan_marked_stream(file.descriptor(), rule, [&](const unsigned char* block) {
        // The block handed out is the stream's bytes after the marker.
        check(starts.size() < want.blockStarts.size());
        const std::size_t start = want.blockStarts[starts.size()];
        check(fuzz::sameBytes(block, &stream[start], kBlock));
        starts.push_back(start);
        return actions[(starts.size() - 1) % actions.size()];
    });
    check(got.blocks == want.blocks && got.matches == want.matches && got.end == want.end);

    // The dividers' road: every block after the marker appended, whole.
    CountingBuf buf;
    std::ostream out(&buf);
    const DivideOutcome o = divide_file(file.path(), out, rule);
    check(o.opened && !o.writeFailed && o.scan.end != ScanEnd::ReadFailed);
    check(buf.bytes == o.scan.blocks * kBlock);
    return 0;
}
