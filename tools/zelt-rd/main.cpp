// zelt-rd: the range-Doppler chain and the detector of varnex on a recorded
// capture file.

#include "detection_csv.h"
#include "options.h"
#include "pipeline.h"
#include "range_doppler.h"
#include "rd_export.h"
#include "sample_file.h"
#include "waveform.h"

#include <QDir>
#include <QString>

#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

namespace {

constexpr std::size_t kBlockSamples = 1u << 20;

int fail(int code, const std::string& message)
{
    std::cerr << "zelt-rd: " << message << std::endl;
    return code;
}

// Samples with a NaN or infinite part would spread through every transform
// into the whole map; they count as silence, and the operator is told.
std::size_t zeroNonFinite(std::vector<std::complex<float>>& samples)
{
    std::size_t count = 0;
    for (auto& s : samples)
        if (!std::isfinite(s.real()) || !std::isfinite(s.imag())) {
            s = {};
            ++count;
        }
    return count;
}

bool writeDetections(const std::string& path, const std::vector<Detection>& detections)
{
    if (path == "-") {
        writeDetectionCsv(std::cout, detections);
        std::cout.flush();
        return bool(std::cout);
    }
    std::ofstream out(path, std::ios::trunc);
    if (!out)
        return false;
    writeDetectionCsv(out, detections);
    out.close();
    return !out.fail();
}

}  // namespace

int main(int argc, char** argv)
{
    RdOptions options;
    std::string error;
    if (!parseRdOptions(argc, argv, options, error))
        return fail(2, error + " (zelt-rd --help for usage)");
    if (options.help) {
        std::cout << rdUsage();
        return 0;
    }

    try {
        std::vector<std::complex<float>> capture;
        if (!readSampleFile(options.capture, kBlockSamples, capture, error))
            return fail(2, error);
        const std::size_t read = capture.size();
        const std::size_t nonFinite = zeroNonFinite(capture);
        if (nonFinite == read)
            return fail(2, options.capture + ": no sample is a finite number");
        if (nonFinite > 0)
            std::cerr << "zelt-rd: " << options.capture << ": " << nonFinite << " of " << read
                      << " samples are not finite numbers and count as 0" << std::endl;
        capture.resize(kBlockSamples);

        std::vector<std::complex<float>> tx;
        if (options.ref.empty())
            tx = standardLfmPulseTrain();
        else if (!readSampleFile(options.ref, rangedoppler::kPulseInterval, tx, error))
            return fail(2, error);

        const RangeDopplerReferences refs = prepareRangeDopplerReferences(tx);
        Pipeline pipeline(options.cfar);
        RadarFrame frame;
        pipeline.process({capture, refs, options.capture, 0}, frame);

        if (!options.detections.empty() && !writeDetections(options.detections, frame.detections))
            return fail(1, options.detections + ": cannot write");

        if (!options.outDir.empty()) {
            const RDResult result = rdResultFromViews(frame.views);
            if (!QDir().mkpath(QString::fromStdString(options.outDir)))
                return fail(1, options.outDir + ": cannot create the output directory");
            const std::string dir = options.outDir + "/";
            const std::pair<const char*, const QVector<QVector<double> >*> matrices[] = {
                {"rdMap.f64", &result.rdMap},
                {"rawEcho.f64", &result.rawEcho},
                {"compressedEcho.f64", &result.compressedEcho},
            };
            for (const auto& [name, m] : matrices)
                if (!writeMatrixF64(dir + name, *m))
                    return fail(1, dir + name + ": cannot write");
            if (!writeMapPng(dir + "rdMap.png", result.rdMap))
                return fail(1, dir + "rdMap.png: cannot write");
        }

        // Standard output carries the CSV when asked to; the summary goes
        // there otherwise.
        if (options.detections != "-") {
            const StrongestCell cell = strongestCell(rdResultFromViews(frame.views).rdMap);
            std::printf("synchronisation index: %d\n", frame.syncIndex);
            std::printf("strongest cell: range bin %d, Doppler bin %d, %.2f dB\n", cell.rangeBin,
                        cell.dopplerBin, cell.db);
            if (!options.detections.empty())
                std::printf("detections: %zu\n", frame.detections.size());
        }
        return 0;
    } catch (const std::exception& e) {
        return fail(1, std::string("processing failed: ") + e.what());
    }
}
