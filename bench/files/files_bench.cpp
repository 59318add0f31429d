// Throughput of the dividers beside a plain sequential read of the same
// marked block stream, and the cost of building a transmit package.
//
//   bench_files [MiB [DIR]]   (default 256 MiB in a temporary folder under /tmp,
//                              removed at the end; DIR=/dev/shm keeps the disk out
//                              of the figures)

#include "dividers.h"
#include "marked_stream.h"
#include "tx_package.h"
#include "zelt_constants.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Runs f once and returns its wall time in seconds from the steady clock; every caller below
// repeats it and keeps the minimum, so one slow run does not set a figure.
double seconds(const std::function<void()>& f)
{
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Blocks of sample-like bytes, each after four markers, with a few stray
// markers between blocks as real recordings have.
void writeStream(const std::string& path, bool zeroMarker, std::size_t mib)
{
    // Two marker forms: with zeroMarker, 32 zero bytes with only byte 24 set to 0xFE; otherwise
    // eight copies of the same four-byte group. Each scan rule below is paired with the file
    // holding its form.
    unsigned char marker[32];
    if (zeroMarker) {
        std::memset(marker, 0, 32);
        marker[24] = 0xFE;
    } else {
        for (int i = 0; i < 32; i += 4) {
            marker[i] = 0xFE;
            marker[i + 1] = marker[i + 2] = marker[i + 3] = 0x60;
        }
    }
    // Block bytes come from a linear congruential generator, keeping the top byte of each step.
    // Every 0xFE is turned to 0, and both marker forms contain 0xFE, so no 32-byte window lying
    // wholly inside a block can match a marker.
    std::vector<unsigned char> block(BLOCK_SIZE);
    std::uint32_t x = 12345;
    for (auto& b : block) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
        if (b == 0xFE)
            b = 0;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Target is mib × 2^20 bytes. Each record is four 32-byte markers (the 128) plus BLOCK_SIZE.
    // The loop stops only after the record that crosses the target, so the file can be up to one
    // record and one stray pair larger.
    const std::size_t target = mib << 20;
    std::size_t written = 0;
    for (std::size_t n = 0; written < target; ++n) {
        for (int m = 0; m < 4; ++m)
            out.write(reinterpret_cast<const char*>(marker), 32);
        // Toggles the low bit of byte n % 4096, so each block differs from the one before it.
        block[n % 4096] ^= 0x01;  // no two blocks alike
        out.write(reinterpret_cast<const char*>(block.data()), BLOCK_SIZE);
        written += 128 + BLOCK_SIZE;
        // After every 16th record (n = 15, 31, …) comes a lone marker and 32 zero bytes, which
        // adds 64 to written. A scanner must pass over these without producing a block.
        if (n % 16 == 15) {  // a stray marker and a gap
            out.write(reinterpret_cast<const char*>(marker), 32);
            static const char gap[32] = {};
            out.write(gap, 32);
            written += 64;
        }
    }
    // The stream state is checked once, after all writes; a failed write anywhere leaves it bad,
    // and the program exits.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

double plainRead(const std::string& path)
{
    // Reads in 4 MiB chunks. The last byte of each chunk is added to sum, and sum is tested
    // against 42, so the bytes read are actually used.
    std::vector<char> buf(4u << 20);
    unsigned long long sum = 0;
    const double t = seconds([&] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ssize_t got;
        while ((got = ::read(fd, buf.data(), buf.size())) > 0)
            sum += static_cast<unsigned char>(buf[static_cast<std::size_t>(got) - 1]);
        ::close(fd);
    });
    if (sum == 42)
        std::puts("");
    return t;
}

// Read and write the same bytes: the floor of any divider that writes what it
// reads.
double plainCopy(const std::string& path, const std::string& to)
{
    std::vector<char> buf(4u << 20);
    return seconds([&] {
        const int in = ::open(path.c_str(), O_RDONLY);
        const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t got;
        while ((got = ::read(in, buf.data(), buf.size())) > 0)
            if (::write(out, buf.data(), static_cast<std::size_t>(got)) != got)
                break;
        ::close(in);
        ::close(out);
    });
}

// The scanner alone: the callback touches no data and returns StepBack for every block, so the
// time covers finding blocks and nothing written.
double scanOnly(const std::string& path, const ScanRule& rule)
{
    return seconds([&] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        scan_marked_stream(fd, rule, [](const unsigned char*) { return BlockAction::StepBack; });
        ::close(fd);
    });
}

// The scan as first written: a 32-byte read per window, then a seek back 31
// bytes. Timed on a slice only, for comparison.
double naiveStepOne(const std::string& path, std::size_t bytes)
{
    // Each pass reads a 32-byte window, counts a 0xFE at byte 24 and seeks back 31, so the
    // position moves one byte per pass. Windows start at 0 through bytes − 32, and hits is printed
    // only if it is 1 so the count has a use.
    return seconds([&] {
        std::ifstream in(path, std::ios::binary);
        char window[32];
        std::size_t pos = 0;
        unsigned hits = 0;
        while (pos + 32 <= bytes && in.read(window, 32)) {
            hits += window[24] == static_cast<char>(0xFE);
            in.seekg(-31, std::ios::cur);
            ++pos;
        }
        if (hits == 1)
            std::puts("");
    });
}

// While alive, it points cout and cerr at an in-memory string stream, and it restores the saved
// buffers on destruction. This keeps the dividers' stream output off the terminal during timing.
struct Silence {
    Silence() : out(std::cout.rdbuf(sink.rdbuf())), err(std::cerr.rdbuf(sink.rdbuf())) {}
    ~Silence()
    {
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
    }
    std::ostringstream sink;
    std::streambuf* out;
    std::streambuf* err;
};

}  // namespace

int main(int argc, char** argv)
{
    // Arguments are the size in MiB and the base folder. mkdtemp needs a writable, nul-terminated
    // buffer ending in XXXXXX and rewrites it in place, hence the vector copy.
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    std::string base = argc > 2 ? argv[2] : "/tmp";
    std::string tmplText = base + "/zelt_files_bench_XXXXXX";
    std::vector<char> tmplBuf(tmplText.begin(), tmplText.end());
    tmplBuf.push_back('\0');
    char* tmpl = tmplBuf.data();
    if (!::mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = tmpl;
    // Layout: work is the current directory while the dividers run. data and rec receive hard
    // links to the pattern and zero streams, so the folder-based dividers read the same bytes
    // without a second copy. testData is emptied between runs.
    fs::create_directories(root / "work" / "data");
    fs::create_directories(root / "data");
    fs::create_directories(root / "testData");
    fs::create_directories(root / "rec");
    const std::string zero = (root / "work" / "zero.bin").string();
    const std::string pattern = (root / "work" / "data" / "data_1_x.bin").string();
    std::printf("writing two marked block streams of %zu MiB in %s ...\n", mib, tmpl);
    writeStream(zero, true, mib);
    writeStream(pattern, false, mib);
    fs::create_hard_link(pattern, root / "data" / "data_1_x.bin");
    fs::create_hard_link(zero, root / "rec" / "data_1_x.bin");
    // Both streams follow the same sequence of record sizes up to the same target, so the zero
    // file's size stands for both.
    const double bytes = static_cast<double>(fs::file_size(zero));
    const std::string here = fs::current_path().string();
    fs::current_path(root / "work");

    // These untimed reads fill the page cache; the timed figure is the best of three reads of each
    // file.
    plainRead(zero);
    plainRead(pattern);  // both in the page cache before timing
    double plain = 1e9;
    for (int i = 0; i < 3; ++i)
        plain = std::min({plain, plainRead(zero), plainRead(pattern)});
    // Rate in MiB/s is bytes / seconds / 2^20. For example, a 256 MiB stream read in 0.1 s gives
    // 2560 MiB/s.
    const double plainRate = bytes / plain / (1 << 20);
    double copy = 1e9;
    for (int i = 0; i < 3; ++i)
        copy = std::min(copy, plainCopy(zero, "copy.bin"));
    fs::remove("copy.bin");
    const double copyRate = bytes / copy / (1 << 20);
    std::printf("\nplain sequential read: %.0f MiB/s; read and write (copy): %.0f MiB/s (%.2f of read)\n\n",
                plainRate, copyRate, copyRate / plainRate);

    struct Scan {
        const char* name;
        ScanRule rule;
        const std::string* file;
        double goal;
    };
    // Each row gives a rule (marker kind, step in bytes, then 4 or 1, as the names "every 4th" and
    // "every match" read) and a goal. The goal is the least fraction of the plain read rate to
    // reach: 0.25 for 1-byte steps, 0.5 for 32-byte steps.
    const Scan scans[] = {
        {"scan only, zero, 1-byte step, every 4th", {MarkerKind::Zero, 1, 4}, &zero, 0.25},
        {"scan only, zero, 1-byte step, every match", {MarkerKind::Zero, 1, 1}, &zero, 0.25},
        {"scan only, zero, 32-byte step", {MarkerKind::Zero, 32, 4}, &zero, 0.5},
        {"scan only, pattern, 32-byte step", {MarkerKind::Pattern, 32, 4}, &pattern, 0.5},
    };
    std::printf("%-65s %9s %7s %6s\n", "scanner without output", "MiB/s", "ratio", "goal");
    for (const Scan& sc : scans) {
        double best = 1e9;
        for (int i = 0; i < 3; ++i)
            best = std::min(best, scanOnly(*sc.file, sc.rule));
        const double rate = bytes / best / (1 << 20);
        // The ratio is the scan rate over the plain read rate. For example, 700 MiB/s against 2000
        // gives 0.35, which meets a 0.25 goal but not 0.5.
        std::printf("%-65s %9.0f %7.2f %6.2f %s\n", sc.name, rate, rate / plainRate, sc.goal,
                    rate / plainRate >= sc.goal ? "met" : "MISSED");
    }
    std::printf("\n");

    struct Divider {
        const char* name;
        const char* rule;
        double goal;
        std::function<void()> run;
    };
    // Relative names resolve against work, the current directory, so the folder divider reaches
    // the zero stream's link through "../rec".
    const Divider dividers[] = {
        {"extract_data (file form)", "zero, 1-byte step, a file per block", 0.25,
         [&] { extract_data("zero.bin"); }},
        {"extract_data_0220", "zero, 1-byte step, every match", 0.25,
         [&] { extract_data_0220("zero.bin", 0); }},
        {"extract_data_from_file", "zero, 32-byte step", 0.5,
         [&] {
             std::ofstream out("result_from_file.bin", std::ios::binary | std::ios::trunc);
             extract_data_from_file("zero.bin", out);
         }},
        {"extract_data_from_folder", "zero, 32-byte step", 0.5,
         [&] { extract_data_from_folder("../rec"); }},
        {"extract_data_super", "pattern, 32-byte step", 0.5,
         [&] { extract_data_super("data_1_x.bin"); }},
        {"proc_one", "pattern, 32-byte step", 0.5, [&] { proc_one("data_1_x.bin"); }},
        {"process_files", "pattern, 32-byte step", 0.5, [&] { process_files(); }},
    };
    std::printf("%-26s %-38s %9s %7s %6s %8s\n", "divider (writes its blocks)", "rule", "MiB/s", "ratio",
                "goal", "vs copy");
    for (const Divider& d : dividers) {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            {
                // The silence covers only the timed call; the cleanup after it runs with the
                // streams restored.
                Silence quiet;
                best = std::min(best, seconds(d.run));
            }
            // Outputs go between runs, so the disk holds one at a time.
            for (const fs::path& p : {root / "testData", root / "Result_Div", root / "work" / "Result_Div_r"})
                for (const auto& e : fs::directory_iterator(p.parent_path()))
                    if (e.path() == p)
                        for (const auto& f : fs::directory_iterator(p))
                            fs::remove(f.path());
            // The loop above lists each candidate folder's parent and empties the folder only if
            // it appears there, so folders a divider never created are skipped. These two fixed
            // file names in work are removed the same way after every run.
            fs::remove("output_0.bin");
            fs::remove("result_from_file.bin");
        }
        // "vs copy" divides the divider's rate by the read-and-write rate, the floor for any
        // divider that writes what it reads.
        const double rate = bytes / best / (1 << 20);
        std::printf("%-26s %-38s %9.0f %7.2f %6.2f %8.2f %s\n", d.name, d.rule, rate, rate / plainRate,
                    d.goal, rate / copyRate, rate / plainRate >= d.goal ? "met" : "MISSED");
    }

    // The one-byte-seek scan is timed on the first 32 MiB only, or the whole file if it is
    // smaller, and its rate is computed over that slice.
    const std::size_t slice = std::min<std::size_t>(32u << 20, static_cast<std::size_t>(bytes));
    const double naive = naiveStepOne(zero, slice);
    std::printf("\nfor comparison, read-32-seek-back-31 scan alone: %.1f MiB/s (%.3f of plain)\n",
                static_cast<double>(slice) / naive / (1 << 20),
                static_cast<double>(slice) / naive / (1 << 20) / plainRate);

    // 4096 points on the unit circle at angle 0.01·i. The package is built five times and the best
    // time is kept. The size in MiB counts each word as 4 bytes.
    std::vector<std::complex<float>> samples(4096);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = {std::sin(0.01f * float(i)), std::cos(0.01f * float(i))};
    double best = 1e9;
    std::size_t words = 0;
    for (int i = 0; i < 5; ++i)
        best = std::min(best, seconds([&] { words = generate_tx_package(samples, 4096, 8, 100).size(); }));
    std::printf("\ngenerate_tx_package, 8 channels, 100 frames: %zu words (%.1f MiB) in %.1f ms, %.0f MiB/s\n",
                words, words * 4.0 / (1 << 20), best * 1e3, words * 4.0 / (1 << 20) / best);

    // Returns to the starting directory before remove_all, so the tree being deleted is no longer
    // the current directory.
    fs::current_path(here);
    fs::remove_all(root);
    return 0;
}
