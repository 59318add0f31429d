// zelt-rd over many recordings: wall time with one job and with two on the
// same files (goal: parallel efficiency >= 0.8 from 1 to 2 jobs), and the
// throughput beside a plain read of the same files. Writes its captures to a
// scratch folder and removes them afterwards.
// Usage: batch_figures [files]   (default 24 captures of 8 MiB)

#include "radar_scene.h"
#include "sample_file.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

double secondsOf(const std::string& command)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double readAll(const std::vector<std::string>& files)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<char> buffer(1 << 20);
    std::size_t total = 0;
    for (const std::string& f : files) {
        std::ifstream in(f, std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            total += static_cast<std::size_t>(in.gcount());
    }
    if (total == 0)
        std::fprintf(stderr, "nothing read\n");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 24;
    char folder[] = "/tmp/zelt-batch-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string dir = folder;
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/data_%03d_idx0.bin", i);
        files.push_back(dir + name);
        const auto block = radar_scene::scene({{10 + i % 80, 937.5, 0.05}}, 0.01f, static_cast<std::uint64_t>(i));
        writeSampleFile(files.back(), block);
    }
    const std::string zeltRd = ZELT_RD_PATH;
    // A first run warms the page cache and FFTW's saved plans for both.
    secondsOf("'" + zeltRd + "' '" + dir + "' --jobs 2 --detections /dev/null");
    const double read = readAll(files);
    const double one = secondsOf("'" + zeltRd + "' '" + dir + "' --jobs 1 --detections /dev/null");
    const double two = secondsOf("'" + zeltRd + "' '" + dir + "' --jobs 2 --detections /dev/null");
    std::printf("%d captures (%d MiB): 1 job %.2f s (%.1f files/s), 2 jobs %.2f s (%.1f files/s)\n", count,
                count * 8, one, count / one, two, count / two);
    std::printf("parallel efficiency from 1 to 2 jobs: %.2f (goal >= 0.8)\n", one / (2.0 * two));
    std::printf("plain read of the same files (page cache): %.2f s; 2 jobs take %.1f times as long\n", read,
                two / read);
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
