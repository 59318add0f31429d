/*
 * Runs the subcommands that produce a file (divide, divide-folder, merge, channel, pack, txpkg),
 * each as a thin layer over library calls that turns every failure into one line from fail and an
 * exit status: 2 for bad input, 1 for an input/output failure. Most commands check their input
 * first, refuse an output that is the same file as an input, and only then open a ReplacementFile.
 * They write through its stream or write path and call commit only after every write has
 * succeeded, so an early return never reaches commit. Progress bars sit in inner blocks so they
 * end before commit and the summary line.
 */
#include "commands.h"

#include "channel_extract.h"
#include "dividers.h"
#include "folder_listing.h"
#include "merge.h"
#include "number_fields.h"
#include "progress.h"
#include "replacement_file.h"
#include "sample_file.h"
#include "tx_package.h"
#include "word_codec.h"
#include "word_files.h"
#include "zelt_constants.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <dirent.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

// Returns `code` unchanged so a caller can report and leave in one statement; std::endl flushes
// the line at once.
int fail(int code, const std::string& message)
{
    std::cerr << "zelt-file: " << message << std::endl;
    return code;
}

namespace {

// A failed stat gives 0 rather than an error, so a file that cannot be stat'ed only adds nothing
// to a progress total.
std::uint64_t fileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool readable(const std::string& path, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The stream open may fail without setting errno, so ENOENT is reported instead of a
        // message for "no error".
        why = path + ": " + std::strerror(errno ? errno : ENOENT);
        return false;
    }
    struct stat st;
    // The stream open is not relied on to reject a folder, so stat tests for one separately.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        why = path + ": is a folder";
        return false;
    }
    return true;
}

// Checked before the library lists it, so a bad folder gives the tool's one
// error line and not the library's report as well.
bool readableFolder(const std::string& folder, std::string& why)
{
    // Opened and closed at once: this only probes that the folder can be listed.
    DIR* d = ::opendir(folder.c_str());
    if (!d) {
        why = folder + ": " + std::strerror(errno);
        return false;
    }
    ::closedir(d);
    return true;
}

// Writing the result would destroy an input before (or while) it is read.
bool overwritesInput(const std::string& output, const std::vector<std::string>& inputs, std::string& why)
{
    // Stops at the first input that same_file matches and names that input in `why`.
    for (const auto& input : inputs)
        if (same_file(input, output)) {
            why = output + ": is the input file " + input;
            return true;
        }
    return false;
}

std::string cannotCreate(const std::string& output, const ReplacementFile& file)
{
    // The system message is added only when the ReplacementFile recorded a non-zero error code.
    return output + ": cannot create" + (file.error() ? std::string(": ") + std::strerror(file.error()) : "");
}

// Divides one input into `out`; `base` and `all` place it in the progress of
// a run over several inputs.
int divideInto(const std::string& input, std::ofstream& out, const FileOptions& o, Progress& bar,
               std::uint64_t base, std::uint64_t& blocks, bool& cutShort)
{
    // The library's progress callback counts bytes of this input only; adding `base` puts them
    // after the inputs already done. For two inputs of 100 and 200 bytes, the second reports 100 +
    // done against a bar of 300.
    const DivideOutcome r =
        divide_file(input, out, o.rule, {}, [&](std::uint64_t done, std::uint64_t) {
            bar.update(base + done);
        });
    // Checked in this order: an input that cannot be opened is bad input (2), while a failed write
    // or read is an I/O failure (1).
    if (!r.opened)
        return fail(2, input + ": cannot open");
    if (r.writeFailed)
        return fail(1, o.output + ": write failed");
    if (r.scan.end == ScanEnd::ReadFailed)
        return fail(1, input + ": read failed: " + std::strerror(r.scan.error));
    // Both totals only grow, so across several inputs a short block in any of them stays reported.
    blocks += r.scan.blocks;
    cutShort = cutShort || r.scan.end == ScanEnd::ShortBlock;
    return 0;
}

const char* markerName(MarkerKind k)
{
    // Any kind other than Zero is printed as "pattern".
    return k == MarkerKind::Zero ? "zero" : "pattern";
}

}  // namespace

int runDivide(const FileOptions& o)
{
    const std::string& input = o.inputs[0];
    std::string why;
    if (!readable(input, why))
        return fail(2, why);
    // Checked before the ReplacementFile is made, so a refused output is never touched.
    if (overwritesInput(o.output, {input}, why))
        return fail(2, why);
    ReplacementFile file(o.output);
    std::ofstream& out = file.stream();
    if (!file.ok() || !out)
        return fail(1, cannotCreate(o.output, file));
    std::uint64_t blocks = 0;
    bool cutShort = false;
    {
        // The bar counts input bytes; it is destroyed at the end of this block, before commit and
        // the messages below.
        Progress bar("divide", fileSize(input), o.progress);
        if (const int rc = divideInto(input, out, o, bar, 0, blocks, cutShort))
            return rc;
    }
    if (!file.commit())
        return fail(1, o.output + ": write failed");
    // The warning is printed only after the result has been committed.
    if (cutShort)
        std::cerr << "zelt-file: " << input << ": the last block is cut short and was left out"
                  << std::endl;
    std::cout << input << ": " << blocks << " blocks (" << markerName(o.rule.marker)
              << " marker, " << o.rule.step << "-byte step, every " << o.rule.matchesPerBlock
              << ") -> " << o.output << std::endl;
    return 0;
}

int runDivideFolder(const FileOptions& o)
{
    const std::string& folder = o.inputs[0];
    std::string why;
    if (!readableFolder(folder, why))
        return fail(2, why);
    std::vector<std::string> names;
    if (!list_files_by_number(
            folder,
            [](const std::string& n) {
                // Keeps names that begin with "data_" and end in ".bin"; the size test keeps
                // compare inside the string.
                return n.rfind("data_", 0) == 0 && n.size() >= 4 && n.compare(n.size() - 4, 4, ".bin") == 0;
            },
            extract_number_from_filename, names))
        return fail(2, folder + ": cannot read the folder");
    std::vector<std::string> paths;
    for (const auto& n : names)
        paths.push_back(folder + "/" + n);
    // Every listed file is checked before the output is created. An empty folder still gets an
    // output, committed with 0 recordings and 0 blocks.
    if (overwritesInput(o.output, paths, why))
        return fail(2, why);
    ReplacementFile file(o.output);
    std::ofstream& out = file.stream();
    if (!file.ok() || !out)
        return fail(1, cannotCreate(o.output, file));
    std::uint64_t total = 0;
    // The bar's total is the sum of all sizes, so `base` below must grow by the same per-file
    // sizes.
    for (const auto& n : names)
        total += fileSize(folder + "/" + n);
    std::uint64_t blocks = 0, base = 0;
    bool cutShort = false;
    {
        Progress bar("divide-folder", total, o.progress);
        for (const auto& n : names) {
            const std::string path = folder + "/" + n;
            bool shortHere = false;
            if (const int rc = divideInto(path, out, o, bar, base, blocks, shortHere))
                return rc;
            // Each cut-short file gets its own warning, printed as soon as its division has
            // succeeded.
            if (shortHere)
                std::cerr << "zelt-file: " << path << ": the last block is cut short and was left out"
                          << std::endl;
            cutShort = cutShort || shortHere;
            // Advanced only after a file has been divided in full, matching the offset that
            // divideInto adds to its progress.
            base += fileSize(path);
        }
    }
    if (!file.commit())
        return fail(1, o.output + ": write failed");
    std::cout << folder << ": " << names.size() << " recordings, " << blocks << " blocks -> "
              << o.output << std::endl;
    return 0;
}

int runMerge(const FileOptions& o)
{
    std::string why;
    if (!readableFolder(o.inputs[0], why))
        return fail(2, why);
    // A member that cannot be read fails the merge: a result without it
    // would pass for the whole folder.
    const MergeOutcome r = merge_numbered_files(o.inputs[0], o.output, UnreadableMember::Fail);
    // The library reads the folder and writes the output itself; here each outcome only becomes a
    // message and a status. WriteFailed and any unlisted status fall to the write failure below.
    switch (r.status) {
    case MergeStatus::Done:
        return 0;
    case MergeStatus::FolderUnreadable:
        return fail(2, o.inputs[0] + ": cannot read the folder");
    case MergeStatus::OutputIsMember:
        return fail(2, o.output + ": is the input file " + r.member);
    case MergeStatus::OutputFailed:
        return fail(1, o.output + ": cannot create");
    case MergeStatus::MemberUnreadable:
        return fail(1, r.member + ": cannot read" +
                           (r.error ? std::string(": ") + std::strerror(r.error) : std::string()) +
                           "; nothing written");
    case MergeStatus::WriteFailed:
        break;
    }
    return fail(1, o.output + ": write failed");
}

int runChannel(const FileOptions& o)
{
    const std::string& input = o.inputs[0];
    std::string why;
    if (!readable(input, why))
        return fail(2, why);
    if (overwritesInput(o.output, {input}, why))
        return fail(2, why);
    // Opened only after readable has succeeded, so a failure from here on is an I/O failure.
    std::ifstream in(input, std::ios::binary);
    ReplacementFile file(o.output);
    std::ofstream& out = file.stream();
    if (!file.ok() || !out)
        return fail(1, cannotCreate(o.output, file));
    std::uint64_t records = 0, leftover = 0;
    // A false return from copy_channel is reported as a write failure; a read error is told apart
    // below by in.bad(), because reaching the end sets only eof and fail.
    if (!copy_channel(in, out, o.channel, records, leftover))
        return fail(1, o.output + ": write failed");
    if (in.bad())
        return fail(1, input + ": read failed");
    if (!file.commit())
        return fail(1, o.output + ": write failed");
    // `leftover` bytes after the last whole instant are copied nowhere and only reported.
    if (leftover)
        std::cerr << "zelt-file: " << input << ": " << leftover
                  << " trailing bytes are not a whole 32-byte instant and were left out" << std::endl;
    std::cout << input << ": channel " << o.channel << ", " << records << " samples -> " << o.output
              << std::endl;
    return 0;
}

int runPack(const FileOptions& o)
{
    const std::string& input = o.inputs[0];
    std::string why;
    if (!readable(input, why))
        return fail(2, why);
    const std::uint64_t size = fileSize(input);
    // Bytes of one instant: every channel's sample is two float32 of 4 bytes. With eight channels
    // that is 64 bytes, so the default 4096-instant block needs at least 262144 bytes.
    constexpr std::uint64_t kInstantBytes = NUM_CHANNELS * 8;
    if (size < kInstantBytes * o.blockSamples)
        return fail(2, input + ": holds " + std::to_string(size / kInstantBytes) +
                           " instants, fewer than one block of " + std::to_string(o.blockSamples));
    if (overwritesInput(o.output, {input}, why))
        return fail(2, why);
    std::ifstream in(input, std::ios::binary);
    ReplacementFile file(o.output);
    std::ofstream& out = file.stream();
    if (!file.ok() || !out)
        return fail(1, cannotCreate(o.output, file));

    // One block at a time, so a recording of any length packs in little memory.
    const std::size_t S = static_cast<std::size_t>(o.blockSamples);
    std::vector<float> raw(S * NUM_CHANNELS * 2);
    std::vector<std::vector<std::complex<float>>> channels(NUM_CHANNELS,
                                                           std::vector<std::complex<float>>(S));
    std::uint64_t blocks = 0;
    Progress bar("pack", size, o.progress);
    // read succeeds only when a whole block is there, so a partial tail ends the loop and is
    // counted in `dropped` below.
    while (in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size() * 4))) {
        for (std::size_t k = 0; k < S; ++k)
            for (int c = 0; c < NUM_CHANNELS; ++c) {
                // Undoes the interleaving. With eight channels, instant 1 of channel 2 starts at
                // (1 × 8 + 2) × 2 = float 20.
                const std::size_t at = (k * NUM_CHANNELS + static_cast<std::size_t>(c)) * 2;
                channels[static_cast<std::size_t>(c)][k] = {raw[at], raw[at + 1]};
            }
        const auto words = pack_data(channels, o.markerWord, S, NUM_CHANNELS);
        out.write(reinterpret_cast<const char*>(words.data()),
                  static_cast<std::streamsize>(words.size() * 4));
        if (!out)
            return fail(1, o.output + ": write failed");
        ++blocks;
        // Progress is bytes consumed: whole blocks so far times the block size.
        bar.update(blocks * raw.size() * 4);
    }
    if (in.bad())
        return fail(1, input + ": read failed");
    if (!file.commit())
        return fail(1, o.output + ": write failed");
    // Whole instants in the file minus those packed. A file of 64 × 5000 bytes with S = 4096 and
    // eight channels packs 1 block and drops 904; bytes short of one instant are not counted.
    const std::uint64_t dropped = size / kInstantBytes - blocks * S;
    if (dropped)
        std::cerr << "zelt-file: " << input << ": the last " << dropped
                  << " instants do not fill a block and were left out" << std::endl;
    char word[16];
    // Eight upper-case hex digits, matching the form the usage text shows for marker words.
    std::snprintf(word, sizeof word, "0x%08X", o.markerWord);
    std::cout << input << ": " << blocks << " blocks of " << S << " instants, marker word " << word
              << " -> " << o.output << std::endl;
    return 0;
}

int runTxPackage(const FileOptions& o)
{
    const std::string& input = o.inputs[0];
    // A negative o.samples asks for NUM_DATASIZE_PER_SYMBOL samples at most; otherwise the
    // requested count is used.
    const std::size_t want = o.samples < 0 ? NUM_DATASIZE_PER_SYMBOL : static_cast<std::size_t>(o.samples);
    std::vector<std::complex<float>> samples;
    std::string error;
    // An explicit --samples beyond what the file holds is refused by the
    // package builder, with its own message.
    if (!readSampleFile(input, want, samples, error))
        return fail(2, error);
    if (overwritesInput(o.output, {input}, error))
        return fail(2, error);
    // Without --samples the package uses what was actually read; with it, the requested count is
    // passed even when the file holds fewer.
    const std::size_t n = o.samples < 0 ? samples.size() : want;
    std::vector<std::uint32_t> package;
    // Builder errors are bad input (2), and running out of memory is reported the same way; only
    // the save below counts as an I/O failure.
    try {
        package = generate_tx_package(samples, n, o.channels, o.frames);
    } catch (const std::invalid_argument& e) {
        return fail(2, e.what());
    } catch (const std::bad_alloc&) {
        return fail(2, "the package does not fit in memory");
    } catch (const std::length_error&) {
        return fail(2, "the package does not fit in memory");
    }
    ReplacementFile file(o.output);
    if (!file.ok())
        return fail(1, cannotCreate(o.output, file));
    try {
        // The package is saved to the ReplacementFile's write path, not to its stream, and is put
        // in place only by commit.
        save_to_binary_file(package, file.writePath());
    } catch (const std::runtime_error&) {
        return fail(1, o.output + ": write failed");
    }
    if (!file.commit())
        return fail(1, o.output + ": write failed");
    std::cout << input << ": " << n << " samples, " << o.channels << " channels, " << o.frames
              << " frames, " << package.size() << " words -> " << o.output << std::endl;
    return 0;
}
