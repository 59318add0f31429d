// Figures of the board simulator alone: with a host that transmits a pulse
// train and reads everything back at once, how many card-to-host frames per
// second xdma-sim delivers (as a multiple of the 7500 frames/s of real time),
// how many it drops, and how much CPU it takes, paced at real time and
// unpaced. The scenes: two fixed targets and noise, as ever; the same two
// moving, at azimuths, through an array with front-end errors; and both
// with a transmission that changes every frame (so nothing of the played
// samples can be reused from the frame before).
//
// Usage: bench_sim_figures [seconds] [label=path/to/xdma-sim ...]
// Without paths it measures the xdma-sim built beside it; several paths are
// measured one after another in the same run (before and after a change).

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "frame_builder.h"
#include "kovra_frame_format.h"

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;
constexpr double kRealTimeFrames = 7500.0;

double since(clock_type::time_point t0) { return std::chrono::duration<double>(clock_type::now() - t0).count(); }

std::string read_text(const std::string& path)
{
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// CPU seconds (user + system) a process has used so far.
double cpu_seconds(pid_t pid)
{
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos)
        return 0;
    unsigned long utime = 0, stime = 0;
    // Fields after the command: state is field 3, utime 14, stime 15.
    std::sscanf(stat.c_str() + close_paren + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                &stime);
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

unsigned long long counter(const std::string& text, const char* name)
{
    const size_t at = text.rfind(name);
    return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + std::strlen(name), nullptr, 10);
}

struct SceneArgs {
    const char* name;
    std::vector<std::string> args;
    bool changing;  // the host sends two different frames by turns
};

// A linear chirp on every channel, as the transmit worker sends it.
std::vector<uint8_t> chirp_frame(double turn = 0)
{
    return kt::make_frame([turn](uint32_t r, uint32_t) {
        const double t = r / 4096.0;
        const double ph = 2 * M_PI * (0.5 * 1500.0 * t * t) + turn;
        const int16_t i = static_cast<int16_t>(std::lround(8000 * std::cos(ph)));
        const int16_t q = static_cast<int16_t>(std::lround(8000 * std::sin(ph)));
        return static_cast<uint32_t>(static_cast<uint16_t>(i)) | (static_cast<uint32_t>(static_cast<uint16_t>(q)) << 16);
    });
}

void measure(const std::string& label, const std::string& sim, const char* rate, const SceneArgs& scene, double seconds)
{
    char dir_template[] = "/tmp/bench-sim.XXXXXX";
    if (!mkdtemp(dir_template)) {
        std::perror("mkdtemp");
        return;
    }
    const std::string dir = dir_template, out = dir + "/sim.out";
    std::vector<std::string> args = {sim, "--exit-with-parent", "--dir", dir + "/board", "--rate", rate};
    args.insert(args.end(), scene.args.begin(), scene.args.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, sim.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0) {
        std::fprintf(stderr, "cannot start %s\n", sim.c_str());
        return;
    }
    const auto started = clock_type::now();
    // Open the nodes the moment the board is ready, so no frame is lost
    // before the first read.
    while (read_text(out).find("ready") == std::string::npos && since(started) < 10)
        std::this_thread::sleep_for(std::chrono::microseconds(200));

    const int h2c = open((dir + "/board/xdma0_h2c_0").c_str(), O_WRONLY | O_CLOEXEC);
    const int c2h = open((dir + "/board/xdma0_c2h_0").c_str(), O_RDONLY | O_CLOEXEC);
    std::atomic<bool> stop{false};
    std::atomic<unsigned long long> received{0};
    std::thread writer([&] {
        const std::vector<uint8_t> frames[2] = {chirp_frame(), chirp_frame(scene.changing ? 1.0 : 0.0)};
        for (unsigned k = 0; !stop && write(h2c, frames[k % 2].data(), KOVRA_FRAME_SIZE) == static_cast<ssize_t>(KOVRA_FRAME_SIZE); ++k) {
        }
    });
    std::thread reader([&] {
        std::vector<uint8_t> buf(1 << 20);
        for (;;) {
            const ssize_t r = read(c2h, buf.data(), buf.size());
            if (r <= 0)
                break;
            received += static_cast<unsigned long long>(r);
        }
    });

    std::this_thread::sleep_for(std::chrono::seconds(1));  // let the queues fill
    const unsigned long long bytes0 = received;
    const double cpu0 = cpu_seconds(pid);
    const auto t0 = clock_type::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = since(t0);
    const double frames = static_cast<double>(received - bytes0) / KOVRA_FRAME_SIZE;
    const double cpu = cpu_seconds(pid) - cpu0;

    stop = true;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    writer.join();
    reader.join();
    close(h2c);
    close(c2h);
    const std::string text = read_text(out);
    // Frames per CPU-second of the simulator: what it could deliver on one
    // core of its own, whatever else the machine is doing.
    std::printf("%-8s %-15s rate %-5s frames/s %6.0f (%.2f x real time)  CPU %3.0f %% of one core "
                "(%.2f x real time per core)  sent %llu looped %llu dropped %llu\n",
                label.c_str(), scene.name, rate, frames / wall, frames / wall / kRealTimeFrames, 100.0 * cpu / wall,
                cpu > 0 ? frames / cpu / kRealTimeFrames : 0.0,
                counter(text, "sent="), counter(text, "looped="), counter(text, "dropped="));
    std::fflush(stdout);
    unlink(out.c_str());
    rmdir((dir + "/board").c_str());
    rmdir(dir.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    if (!(seconds > 0))
        seconds = 5.0;
    std::vector<std::pair<std::string, std::string>> sims;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const size_t eq = a.find('=');
        sims.emplace_back(eq == std::string::npos ? a : a.substr(0, eq), eq == std::string::npos ? a : a.substr(eq + 1));
    }
    if (sims.empty())
        sims.emplace_back("xdma-sim", XDMA_SIM_PATH);
    const std::vector<std::string> fixed = {"--target", "37,937.5,0.5", "--target", "1200,-2812.5,0.25",
                                            "--noise",  "8",            "--loopback-gain", "0.5"};
    const std::vector<std::string> array = {"--target",       "37,937.5,0.5,20,m",  "--target",       "100,-2812.5,0.25,-35,m",
                                            "--noise",        "8",                  "--loopback-gain", "0.5",
                                            "--rx-phase-deg", "0,25,-10,40,5,-30,15,20", "--tx-gain-db", "0,1,-1,0.5,0,-0.5,1,0"};
    const SceneArgs scenes[] = {{"fixed", fixed, false},
                                {"fixed-changing", fixed, true},
                                {"moving-array", array, false},
                                {"array-changing", array, true}};
    std::printf("xdma-sim alone, two targets and noise, %.0f s per row (real time = 7500 frames/s)\n", seconds);
    for (const auto& scene : scenes)
        for (const char* rate : {"7500", "0"})
            for (const auto& s : sims)
                measure(s.first, s.second, rate, scene, seconds);
    return 0;
}
