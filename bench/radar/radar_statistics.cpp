// Statistics of the detector on maps made by the chain itself (a program,
// not a test: it runs for a minute or so). For each figure it prints what
// was measured beside the goal:
//   false-alarm rate against the set Pfa (every method at 1e-4, CA at 1e-6);
//   probability of detection at 13.5 dB single-cell SNR (CA, Pfa 1e-6), and
//   the SNR each method needs for Pd 0.9;
//   false alarms of CA, GO and OS at a 20 dB clutter edge;
//   detections other than the target behind a strong target (ghosts);
//   error of the refined range and velocity across the range window.
// Usage: radar_statistics [scale]   (scale < 1 shortens every run)

#include "noise_model.h"
#include "pipeline.h"
#include "radar_scene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace radar_scene;
// Noise level given to every NoiseBlocks generator and scene in this program; noiseFloor measures
// with the same value, so its floor matches the maps the SNRs are set on.
constexpr float kSigma = 0.01f;
// Cells of one map, 128 range bins by 256 Doppler rows (syntheticPd addresses a cell as range *
// 256 + row); rates are divided by this count.
constexpr int kCells = 128 * 256;

CfarConfig config(cfar::Method method, double pfa)
{
    CfarConfig c;
    c.method = method;
    c.pfa = pfa;
    return c;
}

// Measured false-alarm rate with the number of cells it was counted over, which is rounded up to
// whole maps and so can exceed the request.
struct Rate {
    double rate;
    double cells;
};

// edge and edgeGain go straight to NoiseBlocks::next; main passes 64 and 10 for its clutter-edge
// run and the defaults otherwise.
Rate falseAlarmRate(cfar::Method method, double pfa, double cells, std::uint64_t seed, int edge = 128,
                    float edgeGain = 1.0f)
{
    Pipeline pipeline(config(method, pfa));
    NoiseBlocks blocks(kSigma, seed);
    RadarFrame frame;
    // Rounded up to whole maps: 3.2e6 cells is 97.66 maps, so 98 run over 3,211,264 cells, about
    // 321 expected alarms at Pfa 1e-4.
    const int maps = static_cast<int>(std::ceil(cells / kCells));
    long long over = 0;
    for (int m = 0; m < maps; ++m) {
        pipeline.process({blocks.next(edge, edgeGain), references(), "noise", 0}, frame);
        over += frame.cellsOverThreshold;
    }
    return {static_cast<double>(over) / (static_cast<double>(maps) * kCells), static_cast<double>(maps) * kCells};
}

// Mean noise power of the map per unit row level, from noise-only maps.
double noiseFloor(Pipeline& pipeline)
{
    // A fixed seed and eight maps; the sum over all 8 * 32768 = 262,144 cells is divided back to a
    // mean per cell.
    NoiseBlocks blocks(kSigma, 99);
    RadarFrame frame;
    double sum = 0.0;
    const int maps = 8;
    for (int m = 0; m < maps; ++m) {
        pipeline.process({blocks.next(), references(), "noise", 0}, frame);
        for (float p : frame.map.power)
            sum += p;
    }
    return sum / (maps * kCells);
}

// Cell power of a unit-amplitude target, without noise, measured at a tenth
// of the direct path's amplitude so that synchronisation stays on the direct path.
double targetGain(Pipeline& pipeline, const Target& t)
{
    RadarFrame frame;
    // The echo is built at amplitude 0.1, so its power is 0.01 of a unit echo's; the division by
    // 0.01 below scales it back to unit amplitude.
    const std::vector<cf> block = echoes({{t.delay, t.dopplerHz, 0.1}}, true);
    pipeline.process({block, references(), "target", 0}, frame);
    // Row 128 is zero Doppler and a row is 7500/256 Hz wide: 937.5 Hz gives 128 + 32 = row 160.
    const int row = 128 + static_cast<int>(std::lround(t.dopplerHz * 256 / 7500.0));
    return frame.map.at(t.delay, row) / 0.01;
}

double rowLevel(int row) { return MapNoiseModel::chain().rowLevel[static_cast<std::size_t>(row)]; }

double probabilityOfDetection(cfar::Method method, double snrDb, int trials, std::uint64_t seed)
{
    Pipeline pipeline(config(method, 1e-6));
    const Target where{40, 937.5, 1.0};
    const int row = 160;
    // Kept in statics: floor and gain are measured on the first call only and reused by every
    // later call, whatever method it asks for.
    static double floor = -1, gain = -1;
    if (floor < 0) {
        floor = noiseFloor(pipeline);
        gain = targetGain(pipeline, where);
    }
    const double noiseAtCell = floor * rowLevel(row);
    // Target power is amplitude squared times gain, set to the SNR factor times the cell's noise;
    // at 13.5 dB that factor is 10^1.35, about 22.4.
    const double amplitude = std::sqrt(std::pow(10.0, snrDb / 10.0) * noiseAtCell / gain);
    NoiseBlocks blocks(kSigma, seed);
    RadarFrame frame;
    int hits = 0;
    const std::vector<cf> targetOnly = echoes({{where.delay, where.dopplerHz, 1.0}}, false);
    for (int t = 0; t < trials; ++t) {
        std::vector<cf>& block = blocks.block();
        blocks.next();
        // A fresh echo phase per trial: a non-fluctuating target of random phase.
        const cf turn = std::polar(static_cast<float>(amplitude), static_cast<float>(2 * M_PI * ((t * 0.618034) - std::floor(t * 0.618034))));
        for (std::size_t n = 0; n < 4096; ++n)
            block[n] += turn * targetOnly[n];
        for (std::size_t l = 1; l < 256; ++l)
            for (std::size_t c = 0; c < 128; ++c)
                block[l * 4096 + c] += turn * targetOnly[l * 4096 + c];
        pipeline.process({block, references(), "target", 0}, frame);
        // A detection within one bin and one row of the target's cell counts as a hit, at most one
        // per trial.
        for (const Detection& d : frame.detections)
            if (std::abs(d.rangeBin - where.delay) <= 1 && std::abs(d.dopplerRow - row) <= 1) {
                ++hits;
                break;
            }
    }
    return static_cast<double>(hits) / trials;
}

// The textbook case: a map of independent cells of exponential noise power
// (unit mean) with a non-fluctuating target of the given SNR in one cell,
// detected with the thresholds of independent cells.
double syntheticPd(cfar::Method method, double snrDb, int trials, std::uint64_t seed)
{
    CfarConfig c = config(method, 1e-6);
    c.chainNoise = false;
    CfarDetector detector(c);
    NoiseSource noise(seed);
    RangeDopplerMap map;
    map.power.resize(kCells);
    CfarOutput out;
    // Noise power has unit mean, so the amplitude is the square root of 10^(SNR/10): 13.5 dB gives
    // about 4.73.
    const float amplitude = static_cast<float>(std::sqrt(std::pow(10.0, snrDb / 10.0)));
    const int range = 64, row = 100;
    int hits = 0;
    for (int t = 0; t < trials; ++t) {
        for (float& p : map.power)
            p = std::norm(noise.next(static_cast<float>(M_SQRT1_2)));
        // The target phase turns by 0.7 rad per trial, and the cell's own noise is added to the
        // echo before its power is taken.
        const cf target = std::polar(amplitude, static_cast<float>(0.7 * t)) + noise.next(static_cast<float>(M_SQRT1_2));
        map.power[static_cast<std::size_t>(range * 256 + row)] = std::norm(target);
        detector.process(map, out);
        for (const Detection& d : out.detections)
            if (d.rangeBin == range && d.dopplerRow == row) {
                ++hits;
                break;
            }
    }
    return static_cast<double>(hits) / trials;
}

template <typename Pd>
double snrForPd(cfar::Method method, double pd, int trials, Pd measure)
{
    // Bisection in dB between 10 and 18, relying on Pd growing with SNR: seven halvings leave a
    // bracket of 8/128 = 0.0625 dB, and the midpoint returned lies within 0.031 dB of the crossing
    // found.
    double lo = 10.0, hi = 18.0;
    for (int i = 0; i < 7; ++i) {
        const double mid = 0.5 * (lo + hi);
        // Each step uses its own seed, 1000 to 1006, so steps draw different noise; a step whose
        // Pd reaches pd moves the upper end down.
        if (measure(method, mid, trials, 1000 + i) >= pd)
            hi = mid;
        else
            lo = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const auto started = std::chrono::steady_clock::now();
    std::printf("False-alarm rate on noise-only maps of the chain (measured / set):\n");
    const cfar::Method methods[] = {cfar::Method::CellAveraging, cfar::Method::GreatestOf,
                                    cfar::Method::SmallestOf, cfar::Method::OrderedStatistic};
    for (cfar::Method m : methods) {
        const Rate r = falseAlarmRate(m, 1e-4, 3.2e6 * scale, 11);
        std::printf("  %s  Pfa 1e-4: %.3g over %.3g cells, ratio %.2f (goal 0.8-1.25)\n", cfar::methodName(m),
                    r.rate, r.cells, r.rate / 1e-4);
    }
    {
        // 1e8 cells is 3052 maps, 100,007,936 cells, about 100 expected alarms at Pfa 1e-6.
        const Rate r = falseAlarmRate(cfar::Method::CellAveraging, 1e-6, 1.0e8 * scale, 12);
        std::printf("  ca  Pfa 1e-6: %.3g over %.3g cells, ratio %.2f (goal within 2x)\n", r.rate, r.cells,
                    r.rate / 1e-6);
    }

    // At scale 1 this is 1020 trials; the added 20 keeps some trials at small scales.
    const int trials = static_cast<int>(1000 * scale) + 20;
    std::printf("Detection of a non-fluctuating target (Pfa 1e-6), independent cells (144 training cells):\n");
    std::printf("  ca  Pd at 13.5 dB single-cell SNR: %.3f over %d trials (goal >= 0.9)\n",
                syntheticPd(cfar::Method::CellAveraging, 13.5, trials, 5), trials);
    {
        const double caSnr = snrForPd(cfar::Method::CellAveraging, 0.9, trials, syntheticPd);
        const double osSnr = snrForPd(cfar::Method::OrderedStatistic, 0.9, trials, syntheticPd);
        std::printf("  SNR for Pd 0.9: ca %.2f dB, os %.2f dB, difference %.2f dB (goal <= 1 dB)\n", caSnr, osSnr,
                    osSnr - caSnr);
    }
    const int chainTrials = static_cast<int>(300 * scale) + 20;
    std::printf("The same on the chain's maps (target at range bin 40, Doppler row 160):\n");
    std::printf("  ca  Pd at 13.5 dB single-cell SNR: %.3f over %d trials\n",
                probabilityOfDetection(cfar::Method::CellAveraging, 13.5, chainTrials, 5), chainTrials);
    {
        // probabilityOfDetection still holds the floor and gain from the 13.5 dB call above, so
        // both searches reuse them.
        const double caSnr = snrForPd(cfar::Method::CellAveraging, 0.9, chainTrials, probabilityOfDetection);
        const double osSnr = snrForPd(cfar::Method::OrderedStatistic, 0.9, chainTrials, probabilityOfDetection);
        std::printf("  SNR for Pd 0.9: ca %.2f dB, os %.2f dB, difference %.2f dB\n", caSnr, osSnr, osSnr - caSnr);
    }

    std::printf("20 dB clutter edge at range sample 64 (Pfa 1e-4, measured / set):\n");
    for (cfar::Method m : methods) {
        // 1e6 cells is 31 maps, 1,015,808 cells; the edge is at range sample 64 with gain 10,
        // which the printout calls 20 dB.
        const Rate r = falseAlarmRate(m, 1e-4, 1.0e6 * scale, 21, 64, 10.0f);
        std::printf("  %s  ratio %.2f over %.3g cells%s\n", cfar::methodName(m), r.rate / 1e-4, r.cells,
                    m == cfar::Method::GreatestOf || m == cfar::Method::OrderedStatistic ? " (goal within 10x)" : "");
    }

    std::printf("Ghosts behind one strong target (detections other than the target, per map):\n");
    // The default sidelobe margin first, then 0, which the printout reports as the test off; each
    // of the three amplitudes runs under both.
    for (double margin : {CfarConfig().sidelobeMarginDb, 0.0})
    for (double amplitude : {0.05, 0.2, 0.5}) {
        CfarConfig c;
        c.sidelobeMarginDb = margin;
        Pipeline pipeline(c);
        int maps = 0, ghosts = 0;
        // Twenty maps per setting, the target at delays 5, 10, ..., 100 and 937.5 Hz (row 160),
        // each scene seeded by its delay.
        for (int delay = 5; delay <= 100; delay += 5) {
            const std::vector<cf> block = scene({{delay, 937.5, amplitude}}, kSigma, static_cast<std::uint64_t>(delay));
            RadarFrame frame;
            pipeline.process({block, references(), "target", 0}, frame);
            ++maps;
            // Anything outside one bin and one row of the target is a ghost, so a target spread
            // over adjacent cells is not counted.
            for (const Detection& d : frame.detections)
                if (!(std::abs(d.rangeBin - delay) <= 1 && std::abs(d.dopplerRow - 160) <= 1))
                    ++ghosts;
        }
        std::printf("  amplitude %.2f, %s: %.2f ghosts per map over %d maps\n", amplitude,
                    margin > 0 ? "sidelobe test on" : "sidelobe test off", double(ghosts) / maps, maps);
    }

    std::printf("Refined range and velocity at 20 dB single-cell SNR across the range window:\n");
    {
        Pipeline pipeline;
        const double floor = noiseFloor(pipeline);
        double worstRange = 0, worstVelocity = 0, sumRange = 0, sumVelocity = 0;
        int count = 0, missed = 0, lastFound = 0, extra = 0;
        for (int delay = 1; delay <= 127; ++delay) {
            // 7500/256 * 0.3 is about 8.79 Hz, so fd is about 946.29 Hz and the refined row should
            // read 160.3, the value the Doppler error is taken against.
            const double fd = 937.5 + 7500.0 / 256 * 0.3;  // 0.3 of a row off the cell centre
            // Gain is measured for each delay at the row centre, so the 20 dB (the factor 100
            // below) is set against this delay's own gain and row 160's noise.
            const double gain = targetGain(pipeline, {delay, 937.5, 1.0});
            const double amplitude = std::sqrt(100.0 * floor * rowLevel(160) / gain);
            const std::vector<cf> block = scene({{delay, fd, amplitude}}, kSigma, 500 + static_cast<std::uint64_t>(delay));
            RadarFrame frame;
            pipeline.process({block, references(), "target", 0}, frame);
            bool found = false;
            // extra first takes every detection and then loses one when the target is found,
            // leaving only the others.
            extra += static_cast<int>(frame.detections.size());
            for (const Detection& d : frame.detections)
                if (std::abs(d.rangeBin - delay) <= 1 && std::abs(d.dopplerRow - 160) <= 1) {
                    const double er = std::abs(d.rangeBinRefined - delay);
                    const double ev = std::abs(d.dopplerRowRefined - (160 + 0.3));
                    worstRange = std::max(worstRange, er);
                    worstVelocity = std::max(worstVelocity, ev);
                    sumRange += er * er;
                    sumVelocity += ev * ev;
                    ++count;
                    found = true;
                    lastFound = delay;
                    break;
                }
            missed += !found;
            extra -= found;
        }
        std::printf("  range bins 1-127, target 20 dB over its cell's noise: found %d, missed %d, last found at bin %d,"
                    " %d other detections\n", count, missed, lastFound, extra);
        std::printf("  range error: RMS %.3f, worst %.3f bin; Doppler error: RMS %.3f, worst %.3f row\n",
                    std::sqrt(sumRange / std::max(count, 1)), worstRange, std::sqrt(sumVelocity / std::max(count, 1)),
                    worstVelocity);
    }
    std::printf("Effective independent training cells (defaults): %.1f of %d\n", CfarDetector().effectiveCells(),
                CfarDetector().trainingCells());
    std::printf("(%.0f s)\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return 0;
}
