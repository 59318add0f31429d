/*
 * Turns range-Doppler results into RDResult records in two ways. rdResultFromViews copies a
 * stage's flat, range-major views into per-range rows. computeRDDataPerCallPlanning rebuilds the
 * chain from pulse-major matrices and transposes each into the result. Both start from
 * emptyResultWithAxes, so a caller always gets kRangeBins rows of kPulses values with index axes,
 * even when there is nothing to copy. RangeDopplerProcessor::process runs its stage into the
 * output_ it keeps, then converts the views, so lastSyncIndex still reads that run afterwards.
 */
#include "range_doppler.h"

#include "fftwf_wrapper.h"
#include "or_math.h"

#include <cmath>
#include <stdexcept>

using namespace rangedoppler;
using cf = std::complex<float>;

namespace {

cf sampleAt(const std::vector<cf>& block, std::size_t index)
{
    // Windows that run past the block read zeros. For example, with p = 10 the last pulse (l =
    // 255) starts at 255 * 4096 + 10, and a shorter block pads that row with zeros.
    return index < block.size() ? block[index] : cf{};
}

// Copies one pulse-major matrix into a result matrix indexed [range][pulse].
void storeMagnitudes(const ComplexMatrix& m, QVector<QVector<double> >& out)
{
    for (int c = 0; c < kRangeBins; ++c) {
        double* row = out[c].data();
        for (int l = 0; l < kPulses; ++l)
            row[l] = std::abs(m[l][c]);
    }
}

// Rows of their own from the start: rows shared with one zero row, as a
// fresh RDResult holds them, would each be copied on first write.
QVector<QVector<double> > independentRows()
{
    QVector<QVector<double> > m;
    m.reserve(kRangeBins);
    for (int c = 0; c < kRangeBins; ++c)
        m.append(QVector<double>(kPulses));
    return m;
}

RDResult emptyResultWithAxes()
{
    RDResult r(0, 0);
    r.rawEcho = independentRows();
    r.compressedEcho = independentRows();
    r.rdMap = independentRows();
    r.pulseAxis.resize(kPulses);
    r.rangeAxis.resize(kRangeBins);
    for (int i = 0; i < kPulses; ++i)
        r.pulseAxis[i] = i;
    for (int j = 0; j < kRangeBins; ++j)
        r.rangeAxis[j] = j;
    return r;
}

// The flat layout holds row c at offsets c * kPulses to c * kPulses + kPulses - 1, so `flat` must
// hold kCells values.
void copyRows(const std::vector<double>& flat, QVector<QVector<double> >& out)
{
    for (int c = 0; c < kRangeBins; ++c)
        std::copy_n(flat.data() + c * kPulses, kPulses, out[c].data());
}

}  // namespace

RDResult rdResultFromViews(const RangeDopplerViews& views)
{
    RDResult result = emptyResultWithAxes();
    // Only rdMapDb's length is checked. A short map leaves the result with its zero rows and axes.
    if (views.rdMapDb.size() < static_cast<std::size_t>(kCells))
        return result;
    copyRows(views.rawEcho, result.rawEcho);
    copyRows(views.compressedEcho, result.compressedEcho);
    copyRows(views.rdMapDb, result.rdMap);
    return result;
}

RDResult computeRDDataPerCallPlanning(const std::vector<cf>& block,
                                      const RangeDopplerReferences& refs, int* syncIndex)
{
    requireRangeDopplerReferences(refs);
    RDResult result = emptyResultWithAxes();

    // This correlates the first kPulseInterval samples with the reference in the frequency domain;
    // the inverse transform's peak index is the sync offset p.
    ComplexVector X = fft_fftwf(leadingSamples(block, kPulseInterval));
    for (int k = 0; k < kPulseInterval; ++k)
        X[k] *= refs.refSpectrum4096[k];
    const int p = findMaxIndexInVector(ifft_fftwf(X));
    if (syncIndex)
        *syncIndex = p;

    // Row l is pulse l's range window, starting l * kPulseInterval + p samples into the block.
    ComplexMatrix S(kPulses, ComplexVector(kRangeBins));
    for (int l = 0; l < kPulses; ++l)
        for (int c = 0; c < kRangeBins; ++c)
            S[l][c] = sampleAt(block, static_cast<std::size_t>(l) * kPulseInterval + p + c);
    storeMagnitudes(S, result.rawEcho);

    // Each pulse is range-compressed by multiplying its spectrum by refSpectrum128 before the
    // inverse transform.
    ComplexMatrix P(kPulses);
    for (int l = 0; l < kPulses; ++l) {
        P[l] = fft_fftwf(S[l]);
        for (int k = 0; k < kRangeBins; ++k)
            P[l][k] *= refs.refSpectrum128[k];
    }
    const ComplexMatrix C = ifft2d_fftwf(P);
    storeMagnitudes(C, result.compressedEcho);

    ComplexMatrix RD = fft2d_fftwf(singlePulseMTI(C), 0);
    // The shift places zero Doppler mid-row.
    fftshift2d(RD, 0);
    // rdMap is indexed [range][Doppler], in dB of |RD| / kNormalisation.
    for (int c = 0; c < kRangeBins; ++c) {
        double* row = result.rdMap[c].data();
        for (int k = 0; k < kPulses; ++k)
            row[k] = amplitude_to_db(std::abs(RD[k][c] / kNormalisation));
    }
    return result;
}

RDResult RangeDopplerProcessor::process(const std::vector<cf>& block, const RangeDopplerReferences& refs)
{
    // The stage writes into the kept output_, which also carries the sync index read by
    // lastSyncIndex.
    stage_.process({block, refs}, output_);
    return rdResultFromViews(output_.views);
}
