// The board's receive path on the host side alone: frames from a source that
// costs next to nothing (xdma-sim replaying frames rendered beforehand, two
// targets and noise, unpaced) through the driver library and XDMARxWorker,
// which unpacks all eight channels of every block, to blocks taken by the
// runtime's intake (what its intake slot does: the selected channel
// converted under its lock, the block kept; and what its 200 ms update adds
// before the pipeline: the newest block's eight channels converted), here
// without the rest of the runtime, so that neither the loopback workers nor
// the display run beside it. Prints blocks per second taken as a multiple
// of real time (30.72 MS/s per channel = 29.3 blocks of 1,048,576 samples
// per second), blocks the worker dropped for want of a free pooled block,
// the library's frame counts, and the CPU this process used (the
// simulator's writing is not counted).
//
// Two sources: a plain file of frames as the card-to-host node (no writer at
// all), and xdma-sim --replay through its pipe (the simulator's CPU shown
// apart).
//
// Usage: bench_board_rx_path [seconds, default 6] [path/to/xdma-sim]
#include "XDMARxWorker.h"
#include "frames.h"
#include "kovra_api.h"
#include "kovra_frame_format.h"
#include "sample_types.h"
#include "scene.h"
#include "stream_cursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

namespace {

constexpr double kRealTimeBlocksPerSecond = 30.72e6 / 1048576.0;
constexpr int kReplayFrames = 256;  // one coherent processing interval
// The driver reads 16 frames per call; a plain file of 16 frames as the
// card-to-host node gives them again on every read (the library reads from
// offset 0), so frames cost one copy out of the page cache and no writer.
constexpr int kFileFrames = 16;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Frames as the simulator renders them for a transmitted chirp train: two
// targets, noise, the looped-back chirp at half gain.
std::vector<uint8_t> renderFrames(int count)
{
    std::vector<uint8_t> tx(KOVRA_PAYLOAD_SIZE);
    for (uint32_t r = 0; r < KOVRA_SAMPLES_PER_FRAME; ++r) {
        const double t = r / 4096.0;
        const double ph = 2 * M_PI * (0.5 * 1500.0 * t * t);
        const auto i = static_cast<uint16_t>(static_cast<int16_t>(std::lround(8000 * std::cos(ph))));
        const auto q = static_cast<uint16_t>(static_cast<int16_t>(std::lround(8000 * std::sin(ph))));
        const uint32_t w = i | (static_cast<uint32_t>(q) << 16);
        for (uint32_t c = 0; c < KOVRA_NUM_SLOTS; ++c)
            std::memcpy(tx.data() + (r * KOVRA_NUM_SLOTS + c) * 4, &w, 4);
    }
    xdmasim::Scene scene({{37, 937.5, 0.5}, {1200, -2812.5, 0.25}}, 8.0, 0.0, 0.5);
    std::vector<uint8_t> frame(KOVRA_FRAME_SIZE);
    xdmasim::build_frame(frame.data());
    std::vector<uint8_t> frames;
    for (int f = 0; f < count; ++f) {
        scene.render(tx.data(), frame.data() + KOVRA_PAYLOAD_OFFSET);
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    return frames;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// CPU seconds another process has used so far (0 when unknown).
double cpuSecondsOf(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    unsigned long utime = 0, stime = 0;
    if (close == std::string::npos ||
        std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                    &stime) != 2)
        return 0;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// What the runtime does with a board block when it takes it (its intake
// slot): converts the selected channel, without scaling, into the newest
// block under its lock and keeps the block; every 200 ms (its update) the
// newest block's eight channels are converted once.
class Intake : public QObject {
public:
    Intake()
    {
        connect(&updates_, &QTimer::timeout, this, &Intake::update);
        updates_.start(200);
    }
    void take(ArrayBlockPtr block)
    {
        QMutexLocker lock(&mutex_);
        convertBoardBlock(block->cs16[static_cast<std::size_t>(block->selected)], block_, 1u << 20);
        newest_ = std::move(block);
        ++taken_;
    }
    void update()
    {
        ArrayBlockPtr newest;
        quint64 taken = 0;
        {
            QMutexLocker lock(&mutex_);
            newest = newest_;
            taken = taken_;
        }
        if (!newest || taken == converted_)
            return;
        for (std::size_t c = 0; c < channels_.size(); ++c)
            convertBoardBlock(newest->cs16[c], channels_[c], 1u << 20);
        converted_ = taken;
        ++updates_done_;
    }
    quint64 taken() const { return taken_; }
    quint64 updates() const { return updates_done_; }
    void lamp(bool on) { lamp_ = on; }

private:
    QMutex mutex_;
    QTimer updates_;
    std::vector<std::complex<float>> block_;
    ArrayBlockPtr newest_;
    std::array<std::vector<std::complex<float>>, 8> channels_;
    quint64 taken_ = 0, converted_ = 0, updates_done_ = 0;
    bool lamp_ = false;
};

// Runs the event loop of this thread for ms milliseconds.
void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}


struct Figures {
    double wall = 0, cpu = 0, sourceCpu = 0;
    quint64 taken = 0, emitted = 0, dropped = 0, updates = 0, framesOk = 0, framesBad = 0;
};

// Streams from the board whose nodes are in `nodes` for `seconds` after a
// second of warm-up.
Figures receive(const QString& nodes, int seconds, qint64 sourcePid)
{
    Figures f;
    qputenv("ZELT_XDMA_DIR", nodes.toLocal8Bit());
    std::cout.setstate(std::ios::failbit);  // the worker's progress lines
    kovra_device_descriptor* device = kovra_open_device("devid:0");
    if (!device) {
        std::cout.clear();
        std::fprintf(stderr, "cannot open the board in %s\n", nodes.toLocal8Bit().constData());
        return f;
    }
    auto* rx = new XDMARxWorker(device);
    Intake intake;
    QObject::connect(rx, &XDMARxWorker::getRXDMAxData, &intake, &Intake::take, Qt::QueuedConnection);
    // The runtime forwards the receive lamp to the window.
    QObject::connect(rx, &XDMARxWorker::setRxLED, &intake, &Intake::lamp, Qt::QueuedConnection);
    std::thread thread([rx] { rx->processRx(); });
    rx->startReceive();

    runEvents(1000);  // the stream starts and the queues fill
    const quint64 takenBefore = intake.taken();
    const quint64 updatesBefore = intake.updates();
    const XDMARxWorker::Stats before = rx->stats();
    const double cpuBefore = cpuSeconds();
    const double sourceBefore = sourcePid > 0 ? cpuSecondsOf(sourcePid) : 0.0;
    QElapsedTimer clock;
    clock.start();
    runEvents(seconds * 1000);
    f.wall = clock.elapsed() / 1000.0;
    f.cpu = cpuSeconds() - cpuBefore;
    f.sourceCpu = sourcePid > 0 ? cpuSecondsOf(sourcePid) - sourceBefore : 0.0;
    f.taken = intake.taken() - takenBefore;
    const XDMARxWorker::Stats after = rx->stats();
    f.emitted = after.blocksDelivered - before.blocksDelivered;
    f.dropped = after.blocksDropped - before.blocksDropped;
    f.updates = intake.updates() - updatesBefore;
    f.framesOk = after.framesOk;
    f.framesBad = after.framesBad;

    rx->stopReceive();
    stopAndJoin(rx->lifecycle(), thread);
    delete rx;
    kovra_close_device(device);
    std::cout.clear();
    return f;
}

void print(const char* label, const Figures& f)
{
    const double blocksPerSecond = f.wall > 0 ? f.taken / f.wall : 0.0;
    std::fprintf(stderr,
                 "%-34s %5.1f blocks/s taken = %.2f x real time; emitted %llu taken %llu dropped %llu; "
                 "updates %llu; frames ok %llu bad %llu; "
                 "host CPU %3.0f %% of one core (%.2f x real time per core); source CPU %.0f %%\n",
                 label, blocksPerSecond, blocksPerSecond / kRealTimeBlocksPerSecond,
                 static_cast<unsigned long long>(f.emitted), static_cast<unsigned long long>(f.taken),
                 static_cast<unsigned long long>(f.dropped), static_cast<unsigned long long>(f.updates),
                 static_cast<unsigned long long>(f.framesOk), static_cast<unsigned long long>(f.framesBad),
                 f.wall > 0 ? 100.0 * f.cpu / f.wall : 0.0,
                 f.cpu > 0 ? f.taken / f.cpu / kRealTimeBlocksPerSecond : 0.0,
                 f.wall > 0 ? 100.0 * f.sourceCpu / f.wall : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerSampleTypes();
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const QString simPath = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(XDMA_SIM_PATH);
    QTemporaryDir dir;
    const std::vector<uint8_t> frames = renderFrames(kReplayFrames);

    // A board of plain files: registers open, the card-to-host node 16 frames.
    const QString plain = dir.filePath(QStringLiteral("plain"));
    QDir().mkpath(plain);
    std::vector<uint8_t> window(KOVRA_REG_WINDOW_SIZE, 0);
    window[KOVRA_REG_TX_FLOWCTRL] = 1;
    window[KOVRA_REG_RX_FLOWCTRL] = 1;
    const std::string base = plain.toStdString() + "/xdma0_";
    const bool plainOk = writeFile(base + "user", window) && writeFile(base + "h2c_0", {}) &&
                         writeFile(base + "c2h_0", std::vector<uint8_t>(frames.begin(),
                                                                        frames.begin() + kFileFrames * KOVRA_FRAME_SIZE));
    if (!plainOk) {
        std::fprintf(stderr, "cannot write the plain board\n");
        return 1;
    }

    // xdma-sim replaying the rendered frames through its pipe, unpaced.
    const std::string replay = dir.filePath(QStringLiteral("frames.bin")).toStdString();
    if (!writeFile(replay, frames)) {
        std::fprintf(stderr, "cannot write %s\n", replay.c_str());
        return 1;
    }
    QProcess sim;
    sim.start(simPath, {QStringLiteral("--exit-with-parent"), QStringLiteral("--dir"), dir.filePath(QStringLiteral("sim")),
                        QStringLiteral("--rate"), QStringLiteral("0"), QStringLiteral("--replay"),
                        QString::fromStdString(replay)});
    sim.waitForStarted();
    QByteArray simOut;
    while (!simOut.contains("ready") && sim.waitForReadyRead(5000))
        simOut += sim.readAllStandardOutput();
    if (!simOut.contains("ready")) {
        std::fprintf(stderr, "xdma-sim did not start: %s\n", simOut.constData());
        return 1;
    }

    std::fprintf(stderr, "board receive path, host side alone, %d s per row (real time = %.1f blocks/s)\n", seconds,
                 kRealTimeBlocksPerSecond);
    print("frames from a plain file", receive(plain, seconds, 0));
    print("frames from xdma-sim --replay", receive(dir.filePath(QStringLiteral("sim")), seconds, sim.processId()));
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
