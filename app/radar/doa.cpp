/*
 * Estimates the direction of arrival from one corrected snapshot at a time, using either the
 * Bartlett beam or MUSIC. Each public call (process, peaks, spectrum) first runs prepare().
 * prepare() stores the corrected values and their energy in members and, for MUSIC, turns a
 * smoothed covariance into the trigonometric polynomial poly_. findPeaks() then fills coarse_ from
 * one in-place FFT, keeps the local maxima in the visible bins, and refines the strongest with
 * bounded Newton steps on evaluate()'s exact values. Because this working state is shared, results
 * hold only until the next prepare().
 */
#include "doa.h"

#include "hermitian_eigen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace doa {

// Any value other than Music maps to "bartlett", so both names round-trip through parseMethod.
const char* methodName(Method method)
{
    return method == Method::Music ? "music" : "bartlett";
}

// Only whole, case-sensitive names match; on false the caller's method is left as it was.
bool parseMethod(const std::string& name, Method& method)
{
    if (name == "bartlett") {
        method = Method::Bartlett;
        return true;
    }
    if (name == "music") {
        method = Method::Music;
        return true;
    }
    return false;
}

}  // namespace doa

namespace {

constexpr int kElements = NUM_CHANNELS;
constexpr double kFloorDb = -300.0;
constexpr int kNewtonSteps = 6;

// n & (n - 1) clears the lowest set bit, so the result is zero only when n has a single bit: 512 &
// 511 is 0, but 96 & 95 is 64. The n > 0 test keeps 0 and negatives out.
bool powerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

}  // namespace

// Each range test is written as !(inside), so a NaN spacing or step also fails, because every
// comparison with NaN is false.
std::string validateAngleConfig(const AngleConfig& c)
{
    if (!(c.spacing > 0.0 && c.spacing <= 4.0))
        return "the element spacing must lie between 0 and 4 wavelengths";
    if (!powerOfTwo(c.fftSize) || c.fftSize < 64 || c.fftSize > 8192)
        return "the angle FFT size must be a power of two from 64 to 8192";
    if (!(c.gridStepDeg > 0.0 && c.gridStepDeg <= 90.0))
        return "the angle step must lie between 0 and 90 degrees";
    if (c.method == doa::Method::Music) {
        if (c.sources < 1 || c.sources > 4)
            return "MUSIC assumes 1 to 4 targets per cell";
        // With eight elements and subarray 6 there are 3 subarrays, 6 counting forward and
        // backward, enough for 4 sources. Subarray 8 leaves one subarray, 2 in all, so 3 sources
        // is refused below.
        if (c.subarray <= c.sources || c.subarray > kElements)
            return "the MUSIC subarray needs more elements than targets and at most 8";
        // Forward and backward subarrays restore the rank of this many
        // coherent targets.
        if (2 * (kElements - c.subarray + 1) < c.sources)
            return "the MUSIC subarray is too long to separate that many targets";
    }
    return {};
}

// Validation comes first, so nothing below runs on a bad config. The grid, its phase steps, the
// unitary matrix and the FFT plans are built once here and reused for every snapshot.
AngleEstimator::AngleEstimator(const AngleConfig& config) : config_(config)
{
    const std::string problem = validateAngleConfig(config);
    if (!problem.empty())
        throw std::invalid_argument(problem);
    // Phase steps are stored per grid angle, so spectrum() only evaluates the spectrum at each
    // point, not the array model.
    grid_ = array_model::angleGrid(config.gridStepDeg);
    for (double angle : grid_)
        gridPhase_.push_back(array_model::phaseStep(angle, config.spacing));
    // The unitary matrix that makes centro-Hermitian matrices real: for
    // L = 2p, [I jI; J -jJ] / sqrt 2; for L = 2p + 1 a middle row and
    // column of 1 between the halves (I identity, J exchange, p x p).
    {
        // Example, l = 5, giving p = 2 and mid = 1. Rows 0 and 1 get h on the diagonal and j h at
        // columns 3 and 4. Row 2 gets 1 at column 2. Rows 3 and 4 get h at columns 1 and 0, and -j
        // h at columns 4 and 3. Only the first l x l entries, with row stride l, are used.
        const int l = config.subarray, p = l / 2, mid = l % 2;
        const double h = M_SQRT1_2;
        for (int i = 0; i < p; ++i) {
            unitary_[i * l + i] = h;
            unitary_[i * l + p + mid + i] = cd(0.0, h);
            const int row = p + mid + i, col = p - 1 - i;
            unitary_[row * l + col] = h;
            unitary_[row * l + p + mid + col] = cd(0.0, -h);
        }
        if (mid)
            unitary_[p * l + p] = 1.0;
    }
    const int m = config.fftSize;
    // Bin k lies at phase step 2 pi k / m, and a real direction gives at most 2 pi spacing, so |k|
    // <= m spacing. With m = 512, spacing 0.4 gives 204 visible bins; spacing 0.5 or more reaches
    // 256 = m / 2, so the whole circle is visible.
    visibleBins_ = std::min(m / 2, static_cast<int>(std::floor(m * config.spacing)));
    coarse_.resize(static_cast<std::size_t>(m));
    peaks_.reserve(static_cast<std::size_t>(m));
    // One buffer serves both plans in place, so coarseSpectrum() fills it and reads the transform
    // back from the same memory.
    fft_ = FftwfBuffer(static_cast<std::size_t>(m));
    if (!fft_)
        throw std::bad_alloc();
    // Planning runs under the shared planner mutex because FFTW's planner may not run in two
    // threads at once; executing the plans later needs no lock.
    std::lock_guard<std::mutex> lock(fftwfPlannerMutex());
    forward_ = FftwfPlan(fftwf_plan_dft_1d(m, fft_.get(), fft_.get(), FFTW_FORWARD, FFTW_ESTIMATE));
    backward_ = FftwfPlan(fftwf_plan_dft_1d(m, fft_.get(), fft_.get(), FFTW_BACKWARD, FFTW_ESTIMATE));
    if (!forward_ || !backward_)
        throw std::runtime_error("FFTW could not plan the angle search");
}

// The snapshot is copied so calibration never alters the caller's data. energy_ is the guard the
// later steps check. Zero or non-finite energy skips the MUSIC polynomial, leaving poly_ from the
// previous snapshot, and makes findPeaks() return -1 and spectrum() return the floor.
void AngleEstimator::prepare(const ChannelSnapshot& snapshot, const Corrections* corrections)
{
    ChannelSnapshot s = snapshot;
    if (corrections)
        applyCalibration(*corrections, s);
    energy_ = 0.0;
    for (int c = 0; c < kElements; ++c) {
        x_[c] = cd(s[c]);
        energy_ += std::norm(x_[c]);
    }
    if (config_.method == doa::Method::Music && energy_ > 0.0 && std::isfinite(energy_))
        musicPolynomial();
}

// Builds poly_ from x_ in four steps. It sums the outer products of every length-l subarray
// (unnormalised, which leaves the eigenvectors unchanged) and makes the matrix real through
// unitary_. It then solves that matrix with hermitian::eigen and folds the noise eigenvectors into
// the diagonal sums r_k that evaluate() and coarseSpectrum() read.
void AngleEstimator::musicPolynomial()
{
    const int l = config_.subarray;
    const int subarrays = kElements - l + 1;
    cd r[hermitian::kMaxOrder * hermitian::kMaxOrder] = {};
    for (int k = 0; k < subarrays; ++k)
        for (int i = 0; i < l; ++i)
            for (int j = 0; j < l; ++j)
                r[i * l + j] += x_[k + i] * std::conj(x_[k + j]);
    // Forward-backward averaging, (R + J conj(R) J) / 2, makes the matrix
    // centro-Hermitian, and the unitary Q of prepare() turns such a matrix
    // into a real symmetric one, Q^H R_fb Q = Re(Q^H R Q): the same
    // eigenvalues, eigenvectors Q v, at a quarter of the work.
    double c[hermitian::kMaxOrder * hermitian::kMaxOrder];
    // First rq = R Q, then c = Re(Q^H rq). Taking the real part is what performs the
    // forward-backward averaging, without ever forming J conj(R) J.
    cd rq[hermitian::kMaxOrder * hermitian::kMaxOrder];
    for (int i = 0; i < l; ++i)
        for (int j = 0; j < l; ++j) {
            cd sum = 0.0;
            for (int k = 0; k < l; ++k)
                sum += r[i * l + k] * unitary_[k * l + j];
            rq[i * l + j] = sum;
        }
    for (int i = 0; i < l; ++i)
        for (int j = 0; j < l; ++j) {
            double sum = 0.0;
            for (int k = 0; k < l; ++k)
                sum += (std::conj(unitary_[k * l + i]) * rq[k * l + j]).real();
            c[i * l + j] = sum;
        }
    double values[hermitian::kMaxOrder];
    double real[hermitian::kMaxOrder * hermitian::kMaxOrder];
    // values come back ascending, so columns 0 ... noise - 1 of real hold the noise eigenvectors;
    // with l = 6 and one source that is columns 0 to 4.
    hermitian::eigen(l, c, values, real);
    // The noise eigenvectors (smallest eigenvalues), back through Q.
    const int noise = l - config_.sources;
    cd vectors[hermitian::kMaxOrder * hermitian::kMaxOrder];
    for (int i = 0; i < l; ++i)
        for (int e = 0; e < noise; ++e) {
            cd sum = 0.0;
            for (int k = 0; k < l; ++k)
                sum += unitary_[i * l + k] * real[k * l + e];
            vectors[i * l + e] = sum;
        }
    // D(phi) = a^H P a with a[m] = exp(j m phi) and P the projector on the
    // noise eigenvectors: sum over k of r_k exp(j k phi), r_k the sum of P's
    // k-th diagonal (n - m = k), r_-k = conj(r_k).
    for (int k = 0; k < l; ++k) {
        cd sum = 0.0;
        for (int m = 0; m + k < l; ++m)
            for (int e = 0; e < noise; ++e)
                sum += vectors[m * l + e] * std::conj(vectors[(m + k) * l + e]);
        // Only k >= 0 is stored; the negative lags are the conjugates, supplied where the
        // polynomial is used.
        poly_[k] = sum;
    }
}

// Bin 1 of a 512-point search is 2 pi / 512, about 0.0123 rad. Negative bins give negative phases,
// so findPeaks' signed bins map straight to phase steps.
double AngleEstimator::binPhase(int signedBin) const
{
    return 2.0 * M_PI * signedBin / config_.fftSize;
}

// Both branches leave coarse_[k] as the spectrum at phase 2 pi k / m, with negative bins read
// modulo m. Bartlett: the forward FFT of the zero-padded values is sum x_c exp(-j c phi), the y of
// evaluate(). MUSIC: r_k at index k and conj(r_k) at m - k make the backward FFT give the real D
// at every bin, with no overlap since l <= 8 and m >= 64. The 1e-12 floor keeps the reciprocal
// finite when rounding makes D zero or negative.
void AngleEstimator::coarseSpectrum()
{
    const int m = config_.fftSize;
    std::complex<float>* b = fft_.samples();
    std::fill(b, b + m, std::complex<float>(0.0f));
    if (config_.method == doa::Method::Bartlett) {
        for (int c = 0; c < kElements; ++c)
            b[c] = std::complex<float>(x_[c]);
        fftwf_execute(forward_.get());
        for (int k = 0; k < m; ++k)
            coarse_[k] = std::norm(b[k]);
    } else {
        const int l = config_.subarray;
        b[0] = std::complex<float>(poly_[0]);
        for (int k = 1; k < l; ++k) {
            b[k] = std::complex<float>(poly_[k]);
            b[m - k] = std::complex<float>(std::conj(poly_[k]));
        }
        fftwf_execute(backward_.get());
        for (int k = 0; k < m; ++k)
            coarse_[k] = 1.0 / std::max(static_cast<double>(b[k].real()), 1e-12);
    }
}

// Drops the derivatives; this is used to score refined peaks and the spectrum grid.
double AngleEstimator::value(double phase) const
{
    double v, first, second;
    evaluate(phase, v, first, second);
    return v;
}

void AngleEstimator::evaluate(double phase, double& v, double& first, double& second) const
{
    if (config_.method == doa::Method::Bartlett) {
        // f = |y|^2, y = sum x_c exp(-j c phi); the powers of exp(-j phi) by
        // products, one sine and cosine per evaluation.
        const cd turn = std::polar(1.0, -phase);
        cd z = 1.0, y = 0.0, y1 = 0.0, y2 = 0.0;
        for (int c = 0; c < kElements; ++c) {
            const cd term = x_[c] * z;
            y += term;
            y1 += static_cast<double>(c) * term;  // times -j below
            y2 += static_cast<double>(c * c) * term;  // times -1 below
            z *= turn;
        }
        y1 *= cd(0.0, -1.0);
        y2 = -y2;
        // With y' = y1 and y'' = y2, f = y conj(y) gives f' = 2 Re(conj(y) y') and f'' = 2 (|y'|^2
        // + Re(conj(y) y'')).
        v = std::norm(y);
        first = 2.0 * (std::conj(y) * y1).real();
        second = 2.0 * (std::norm(y1) + (std::conj(y) * y2).real());
        return;
    }
    // -D, D = r_0 + 2 Re sum_k r_k exp(j k phi); the value is 1 / D.
    const cd turn = std::polar(1.0, phase);
    cd z = turn;
    double d = poly_[0].real(), d1 = 0.0, d2 = 0.0;
    for (int k = 1; k < config_.subarray; ++k) {
        const cd term = poly_[k] * z;
        d += 2.0 * term.real();
        d1 += -2.0 * k * term.imag();  // 2 Re(j k term)
        d2 += -2.0 * static_cast<double>(k * k) * term.real();
        z *= turn;
    }
    // Newton works on -D, a smooth polynomial, rather than on 1 / D. Both peak at the same phase
    // because D = a^H P a is never negative in exact arithmetic. The 1e-12 floor matches
    // coarseSpectrum()'s.
    v = 1.0 / std::max(d, 1e-12);
    first = -d1;
    second = -d2;
}

double AngleEstimator::refine(double phase) const
{
    // Newton steps towards the maximum, never more than one coarse bin from
    // where the search found it, so a neighbouring peak cannot capture it.
    const double bin = binPhase(1);
    const double start = phase;
    double v, first, second;
    evaluate(phase, v, first, second);
    for (int i = 0; i < kNewtonSteps; ++i) {
        if (!(second < 0.0))
            break;
        const double step = std::max(-bin, std::min(bin, -first / second));
        const double next = std::max(start - bin, std::min(start + bin, phase + step));
        double nv, nfirst, nsecond;
        evaluate(next, nv, nfirst, nsecond);
        if (nv < v)
            break;
        const bool settled = std::abs(next - phase) < 1e-9 * bin;
        phase = next;
        v = nv;
        first = nfirst;
        second = nsecond;
        if (settled)
            break;
    }
    return phase;
}

// Coarse peaks are sorted and cut to maxPeaks before refinement, so only those few are refined.
// Refinement and clamping change the scores, which is why a second sort follows.
int AngleEstimator::findPeaks(int maxPeaks)
{
    peaks_.clear();
    if (!(energy_ > 0.0) || !std::isfinite(energy_))
        return -1;
    coarseSpectrum();
    const int m = config_.fftSize;
    const bool wholeCircle = visibleBins_ >= m / 2;
    // Whole circle with m = 512: bins -255 ... 256 cover each of the 512 bins once, and every bin
    // has wrapping neighbours. Otherwise the range is -visibleBins_ ... visibleBins_, and an end
    // bin is compared only with its inner neighbour.
    const int lo = wholeCircle ? -m / 2 + 1 : -visibleBins_;
    const int hi = wholeCircle ? m / 2 : visibleBins_;
    const int mask = m - 1;  // m is a power of two: signed bins wrap by masking
    // k & mask equals k modulo m for negative k too: -1 & 511 is 511.
    auto at = [&](int k) { return coarse_[static_cast<std::size_t>(k & mask)]; };
    for (int k = lo; k <= hi; ++k) {
        const double v = at(k);
        const bool hasLeft = wholeCircle || k > lo, hasRight = wholeCircle || k < hi;
        // >= on one side only: a flat top of two equal bins counts once.
        if ((!hasLeft || v > at(k - 1)) && (!hasRight || v >= at(k + 1)))
            peaks_.push_back({binPhase(k), v});
    }
    std::sort(peaks_.begin(), peaks_.end(), [](const Peak& a, const Peak& b) { return a.score > b.score; });
    if (static_cast<int>(peaks_.size()) > maxPeaks)
        peaks_.resize(static_cast<std::size_t>(maxPeaks));
    // A real direction's phase step lies within 2 pi spacing of zero, so when part of the circle
    // is invisible, a refined peak is pulled back to that edge.
    const double edge = 2.0 * M_PI * config_.spacing;
    for (Peak& p : peaks_) {
        p.phase = refine(p.phase);
        if (!wholeCircle)
            p.phase = std::max(-edge, std::min(edge, p.phase));
        p.score = value(p.phase);
    }
    std::sort(peaks_.begin(), peaks_.end(), [](const Peak& a, const Peak& b) { return a.score > b.score; });
    return static_cast<int>(peaks_.size());
}

// Calibration corrections are fetched once for the whole batch. A snapshot gets NaN when findPeaks
// finds no peak, including the -1 returned for a silent one.
void AngleEstimator::process(const AngleInput& in, AngleOutput& out)
{
    out.azimuthDeg.resize(in.snapshots.size());
    Corrections corrections{};
    if (in.calibration)
        corrections = in.calibration->corrections();
    for (std::size_t i = 0; i < in.snapshots.size(); ++i) {
        prepare(in.snapshots[i], in.calibration ? &corrections : nullptr);
        out.azimuthDeg[i] = findPeaks(1) > 0 ? array_model::azimuthOfPhaseStep(peaks_[0].phase, config_.spacing)
                                             : std::numeric_limits<double>::quiet_NaN();
    }
}

// A negative maxPeaks is treated as 0. A silent snapshot makes findPeaks return -1, leaving
// azimuthDeg empty.
void AngleEstimator::peaks(const ChannelSnapshot& snapshot, int maxPeaks, std::vector<double>& azimuthDeg,
                           const ChannelCalibration* calibration)
{
    azimuthDeg.clear();
    Corrections corrections{};
    if (calibration)
        corrections = calibration->corrections();
    prepare(snapshot, calibration ? &corrections : nullptr);
    const int found = findPeaks(std::max(0, maxPeaks));
    for (int i = 0; i < found; ++i)
        azimuthDeg.push_back(array_model::azimuthOfPhaseStep(peaks_[i].phase, config_.spacing));
}

// Each grid value is divided by the largest and converted to dB, floored at -300; a point at half
// the peak gives about -3.01 dB. A silent snapshot, or one whose highest value is not positive,
// comes out entirely at the floor.
void AngleEstimator::spectrum(const ChannelSnapshot& snapshot, std::vector<double>& db,
                              const ChannelCalibration* calibration)
{
    db.resize(grid_.size());
    Corrections corrections{};
    if (calibration)
        corrections = calibration->corrections();
    prepare(snapshot, calibration ? &corrections : nullptr);
    if (!(energy_ > 0.0) || !std::isfinite(energy_)) {
        std::fill(db.begin(), db.end(), kFloorDb);
        return;
    }
    double highest = 0.0;
    for (std::size_t i = 0; i < grid_.size(); ++i) {
        db[i] = value(gridPhase_[i]);
        highest = std::max(highest, db[i]);
    }
    for (double& v : db)
        v = highest > 0.0 && v > 0.0 ? std::max(kFloorDb, 10.0 * std::log10(v / highest)) : kFloorDb;
}
