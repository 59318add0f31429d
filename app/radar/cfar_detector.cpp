#include "cfar_detector.h"

#include "noise_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

using namespace rangedoppler;

// The loops over a map row run twice as wide where the processor has AVX2;
// the program picks the version when it starts, so it still runs anywhere.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define ZELT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZELT_VECTOR_CLONES
#endif

namespace {

// Rows next to zero Doppler hold almost no noise after the canceller; their
// level is floored (at -15 dB of the mean) so that the faint leakage of a
// strong target into them is not raised into a detection of its own.
constexpr double kRowLevelFloor = 0.03;

// The effective number of independent cells matches the variance of the
// training mean, which sets the cell-averaging thresholds well. The smallest-
// of and ordered-statistic estimates depend on the training cells' extremes,
// which correlation narrows less than it narrows the mean: measured on the
// chain's noise maps (bench/radar/radar_statistics), they need about 1.3 and
// 1.6 times as many cells to hold the set false-alarm probability.
double methodCalibration(cfar::Method method)
{
    switch (method) {
    case cfar::Method::SmallestOf:
        return 1.3;
    case cfar::Method::OrderedStatistic:
        return 1.6;
    default:
        return 1.0;
    }
}

int wrapRow(int row) { return ((row % kPulses) + kPulses) % kPulses; }

double logPower(const RangeDopplerMap& map, int r, int d)
{
    const double p = map.at(r, wrapRow(d));
    return p > 0.0 ? std::log(p) : -INFINITY;
}

// Vertex of the parabola through three log powers, within half a cell.
double vertex(double left, double centre, double right)
{
    const double curvature = left - 2.0 * centre + right;
    if (!(curvature < 0.0) || !std::isfinite(left) || !std::isfinite(right))
        return 0.0;
    return std::clamp(0.5 * (left - right) / curvature, -0.5, 0.5);
}

// The far part of the range window holds only the head of each echo, whose
// narrower band widens the range response to a flat top several bins wide.
constexpr int kMaxHalfWidth = 8;

// Two targets a few bins apart leave a dip of a few dB between their peaks;
// noise on one target's flat top leaves dips well under this.
constexpr double kMinDipDb = 1.0;

}  // namespace

// Range bins next to (r, d) on its Doppler row whose power stays within 3 dB
// of it, at most eight on each side.
CfarDetector::Extent CfarDetector::halfPowerExtent(const RangeDopplerMap& map, int r, int d)
{
    const double half = 0.5 * map.at(r, d);
    Extent e{r, r};
    while (e.lo > 0 && r - e.lo < kMaxHalfWidth && map.at(e.lo - 1, d) >= half)
        --e.lo;
    while (e.hi < kRangeBins - 1 && e.hi - r < kMaxHalfWidth && map.at(e.hi + 1, d) >= half)
        ++e.hi;
    return e;
}

// The strongest cell on a Doppler row or the rows next to it, in dB.
double CfarDetector::strongestNearRow(const RangeDopplerMap& map, int row)
{
    float strongest = 0.0f;
    for (int d = row - 1; d <= row + 1; ++d) {
        const int w = wrapRow(d);
        for (int r = 0; r < kRangeBins; ++r)
            strongest = std::max(strongest, map.at(r, w));
    }
    return 10.0 * std::log10(static_cast<double>(strongest));
}

// True when, along the stronger detection's Doppler row, the power between
// the two never falls kMinDipDb below the weaker one's.
bool CfarDetector::noDipBetween(const RangeDopplerMap& map, const Detection& strong, const Detection& weak)
{
    const int row = strong.dopplerRow;
    const int lo = std::min(strong.rangeBin, weak.rangeBin), hi = std::max(strong.rangeBin, weak.rangeBin);
    if (hi - lo > 2 * kMaxHalfWidth)
        return false;
    double floor = map.at(weak.rangeBin, row);
    for (int r = lo + 1; r < hi; ++r)
        floor = std::min(floor, static_cast<double>(map.at(r, row)));
    return 10.0 * std::log10(map.at(weak.rangeBin, weak.dopplerRow) / floor) < kMinDipDb;
}

// A sharp peak: the parabola through the logarithms of its neighbours. A flat
// top: the power-weighted centre of its half-power bins, which noise on any
// one bin moves little.
double CfarDetector::refineRange(const RangeDopplerMap& map, int r, int d, const Extent& extent)
{
    if (extent.hi - extent.lo < 3) {
        if (r == 0 || r == kRangeBins - 1)
            return r;
        return r + vertex(logPower(map, r - 1, d), logPower(map, r, d), logPower(map, r + 1, d));
    }
    double sum = 0.0, moment = 0.0;
    for (int k = extent.lo; k <= extent.hi; ++k) {
        sum += map.at(k, d);
        moment += k * static_cast<double>(map.at(k, d));
    }
    return moment / sum;
}

std::string validateCfarConfig(const CfarConfig& c)
{
    if (!(c.pfa > 0.0 && c.pfa < 0.5))
        return "the false-alarm probability must lie between 0 and 0.5";
    if (c.guardRange < 0 || c.guardDoppler < 0 || c.trainRange < 0 || c.trainDoppler < 0)
        return "guard and training cells cannot be negative";
    if (c.trainRange == 0 && c.trainDoppler == 0)
        return "at least one training cell is needed on one axis";
    if (c.guardRange + c.trainRange > kRangeBins / 2 - 1)
        return "guard plus training cells in range must stay below 64";
    if (c.guardDoppler + c.trainDoppler > kPulses / 2 - 1)
        return "guard plus training cells in Doppler must stay below 128";
    if (!(c.carrierHz > 0.0) || !std::isfinite(c.carrierHz))
        return "the carrier frequency must be positive";
    if (!(c.sidelobeMarginDb >= 0.0))
        return "the sidelobe margin cannot be negative";
    if (c.looks < 1 || c.looks > 64)
        return "the looks per cell must lie between 1 and 64";
    return {};
}

CfarDetector::CfarDetector(const CfarConfig& config) : config_(config)
{
    const std::string error = validateCfarConfig(config_);
    if (!error.empty())
        throw std::invalid_argument(error);
    prepare();
}

void CfarDetector::prepare()
{
    const CfarConfig& c = config_;
    outerRange_ = c.guardRange + c.trainRange;
    outerDoppler_ = c.guardDoppler + c.trainDoppler;
    width_ = kPulses + 2 * outerDoppler_;

    const MapNoiseModel& model = MapNoiseModel::chain();
    rowWeight_.resize(kPulses);
    for (int d = 0; d < kPulses; ++d)
        rowWeight_[static_cast<std::size_t>(d)] =
            c.chainNoise ? 1.0 / std::max(model.rowLevel[static_cast<std::size_t>(d)], kRowLevelFloor) : 1.0;

    std::vector<std::pair<int, int>> window;
    for (int dr = -outerRange_; dr <= outerRange_; ++dr)
        for (int dd = -outerDoppler_; dd <= outerDoppler_; ++dd)
            if (std::abs(dr) > c.guardRange || std::abs(dd) > c.guardDoppler)
                window.emplace_back(dr, dd);
    fullCells_ = static_cast<int>(window.size());
    effectiveCells_ = c.chainNoise ? effectiveIndependentCells(window, model) : fullCells_;
    effectiveRatio_ = c.chainNoise ? effectiveCells_ / fullCells_ * methodCalibration(c.method) : 1.0;

    const int rowsWide = 2 * outerDoppler_ + 1, guardWide = 2 * c.guardDoppler + 1;
    const int wing = outerDoppler_ - c.guardDoppler;  // Doppler training cells beside the guard, each side
    std::map<std::pair<int, int>, double> halfFactors;
    shapes_.resize(kRangeBins);
    for (int r = 0; r < kRangeBins; ++r) {
        RowShape& s = shapes_[static_cast<std::size_t>(r)];
        s.outerLo = std::max(0, r - outerRange_);
        s.outerHi = std::min(kRangeBins - 1, r + outerRange_);
        s.innerLo = std::max(0, r - c.guardRange);
        s.innerHi = std::min(kRangeBins - 1, r + c.guardRange);
        s.nearCells = (r - s.outerLo) * rowsWide - (r - s.innerLo) * guardWide + wing;
        s.farCells = (s.outerHi - r) * rowsWide - (s.innerHi - r) * guardWide + wing;
        s.cells = s.nearCells + s.farCells;
        const double ratio = effectiveRatio_;
        s.rank = std::max(1, static_cast<int>(std::lround(0.75 * s.cells)));
        s.rankMean = 0.0;
        for (int i = s.cells - s.rank + 1; i <= s.cells; ++i)
            s.rankMean += 1.0 / i;
        switch (c.method) {
        case cfar::Method::CellAveraging:
            s.factor = cfar::caThresholdFactor(s.cells * ratio, c.pfa, c.looks);
            break;
        case cfar::Method::GreatestOf:
        case cfar::Method::SmallestOf: {
            const auto key = std::make_pair(s.nearCells, s.farCells);
            auto it = halfFactors.find(key);
            if (it == halfFactors.end()) {
                double f;
                if (s.nearCells == 0 || s.farCells == 0)
                    f = cfar::caThresholdFactor((s.nearCells + s.farCells) * ratio, c.pfa, c.looks);
                else if (c.method == cfar::Method::GreatestOf)
                    f = cfar::goThresholdFactor(s.nearCells * ratio, s.farCells * ratio, c.pfa, c.looks);
                else
                    f = cfar::soThresholdFactor(s.nearCells * ratio, s.farCells * ratio, c.pfa, c.looks);
                it = halfFactors.emplace(key, f).first;
            }
            s.factor = it->second;
            break;
        }
        case cfar::Method::OrderedStatistic:
            s.factor = cfar::osThresholdFactor(s.cells * ratio, s.rank * ratio, c.pfa, c.looks);
            break;
        }
    }
    fullFactor_ = shapes_[kRangeBins / 2].factor;
    medianOverMean_ = cfar::noiseMedianOverMean(c.looks);
    white_.assign(static_cast<std::size_t>(kRangeBins) * width_, 0.0);
    prefix_.assign(static_cast<std::size_t>(kRangeBins + 1) * (width_ + 1), 0.0);
    mask_.assign(kCells, 0);
    bands_.assign(6 * (static_cast<std::size_t>(width_) + 1), 0.0);
    extendedRow_.resize(static_cast<std::size_t>(width_));
    extendedWeight_.resize(static_cast<std::size_t>(width_));
    for (int j = 0; j < width_; ++j) {
        extendedRow_[static_cast<std::size_t>(j)] = wrapRow(j - outerDoppler_);
        extendedWeight_[static_cast<std::size_t>(j)] = rowWeight_[static_cast<std::size_t>(wrapRow(j - outerDoppler_))];
    }
    if (c.method == cfar::Method::OrderedStatistic) {
        clippedPrefix_.assign(prefix_.size(), 0.0);
        squarePrefix_.assign(prefix_.size(), 0.0);
    }
    scratch_.reserve(static_cast<std::size_t>(fullCells_));
}

ZELT_VECTOR_CLONES void CfarDetector::whiten(const RangeDopplerMap& map)
{
    const std::size_t stride = static_cast<std::size_t>(width_) + 1;
    const bool ordered = config_.method == cfar::Method::OrderedStatistic;
    for (int r = 0; r < kRangeBins; ++r) {
        const float* in = map.power.data() + r * kPulses;
        double* out = white_.data() + static_cast<std::size_t>(r) * width_;
        // The map row in the middle, its wrapped ends on either side.
        const int D = outerDoppler_;
        const double* __restrict w = extendedWeight_.data();
        for (int j = D; j < D + kPulses; ++j)
            out[j] = in[j - D] * w[j];
        for (int j = 0; j < D; ++j) {
            out[j] = out[j + kPulses];
            out[j + D + kPulses] = out[j + D];
        }
    }
    // The 2-D prefix sums: first along each row, four rows side by side so
    // that their running sums, each a chain of dependent additions, overlap;
    // then down the columns, in vector loops.
    static_assert(kRangeBins % 4 == 0, "rows four at a time");
    for (int r = 0; r < kRangeBins; r += 4) {
        const double* in[4];
        double* to[4];
        for (int k = 0; k < 4; ++k) {
            in[k] = white_.data() + static_cast<std::size_t>(r + k) * width_;
            to[k] = prefix_.data() + static_cast<std::size_t>(r + k + 1) * stride;
            to[k][0] = 0.0;
        }
        double run0 = 0.0, run1 = 0.0, run2 = 0.0, run3 = 0.0;
        for (int j = 0; j < width_; ++j) {
            run0 += in[0][j];
            run1 += in[1][j];
            run2 += in[2][j];
            run3 += in[3][j];
            to[0][j + 1] = run0;
            to[1][j + 1] = run1;
            to[2][j + 1] = run2;
            to[3][j + 1] = run3;
        }
    }
    for (int r = 1; r < kRangeBins; ++r) {
        const double* __restrict above = prefix_.data() + static_cast<std::size_t>(r) * stride;
        double* __restrict here = prefix_.data() + static_cast<std::size_t>(r + 1) * stride;
        for (std::size_t j = 0; j < stride; ++j)
            here[j] += above[j];
    }
    if (!ordered)
        return;
    // Sums and sums of squares of the whitened cells clipped far above the
    // noise: they bound how many training cells lie below a level (see
    // overThresholdOrdered), and clipping keeps a strong target's square from
    // swamping the noise's in the prefix sums.
    std::vector<double>& sample = scratch_;
    sample.clear();
    for (std::size_t k = 0; k < white_.size(); k += 17)
        sample.push_back(white_[k]);
    std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 2), sample.end());
    clip_ = 1e3 * std::max(sample[sample.size() / 2], std::numeric_limits<double>::min());
    for (int r = 0; r < kRangeBins; ++r) {
        const double* in = white_.data() + static_cast<std::size_t>(r) * width_;
        const double* above = clippedPrefix_.data() + static_cast<std::size_t>(r) * stride;
        double* here = clippedPrefix_.data() + static_cast<std::size_t>(r + 1) * stride;
        const double* aboveSq = squarePrefix_.data() + static_cast<std::size_t>(r) * stride;
        double* hereSq = squarePrefix_.data() + static_cast<std::size_t>(r + 1) * stride;
        double run = 0.0, runSq = 0.0;
        here[0] = hereSq[0] = 0.0;
        for (int j = 0; j < width_; ++j) {
            const double v = std::min(in[j], clip_);
            run += v;
            runSq += v * v;
            here[j + 1] = above[j + 1] + run;
            hereSq[j + 1] = aboveSq[j + 1] + runSq;
        }
    }
}


// The SNR's noise: the median of the training cells over its expected share
// of the mean (ln 2 for exponential power, more for the mean of several looks). A strong target's own range
// response reaches past the guard cells into a few training cells; the
// median does not see them, where the mean would report the target tens of
// dB too weak.
double CfarDetector::snrNoise(int range, int row) const
{
    const RowShape& s = shapes_[static_cast<std::size_t>(range)];
    collectTraining(range, row, s);
    auto middle = scratch_.begin() + static_cast<std::ptrdiff_t>(scratch_.size() / 2);
    std::nth_element(scratch_.begin(), middle, scratch_.end());
    return *middle / medianOverMean_;
}

void CfarDetector::collectTraining(int range, int row, const RowShape& shape) const
{
    scratch_.clear();
    for (int r = shape.outerLo; r <= shape.outerHi; ++r) {
        const double* line = white_.data() + static_cast<std::size_t>(r) * width_ + outerDoppler_;
        const bool guardRow = std::abs(r - range) <= config_.guardRange;
        for (int d = row - outerDoppler_; d <= row + outerDoppler_; ++d)
            if (!guardRow || std::abs(d - row) > config_.guardDoppler)
                scratch_.push_back(line[d]);
    }
}


// One range row at a time: the window's rows are fixed along it, so every
// window sum is four prefix lookups per rectangle, in loops over Doppler
// that compile to vector instructions.
ZELT_VECTOR_CLONES void CfarDetector::thresholdRow(int range)
{
    const RowShape& s = shapes_[static_cast<std::size_t>(range)];
    const std::size_t stride = static_cast<std::size_t>(width_) + 1;
    const int D = outerDoppler_, G = config_.guardDoppler;
    const double* P = prefix_.data();
    auto row = [P, stride](int r) { return P + static_cast<std::size_t>(r) * stride; };
    const double* __restrict cut = white_.data() + static_cast<std::size_t>(range) * width_ + D;
    std::uint8_t* __restrict mask = mask_.data() + static_cast<std::size_t>(range) * kPulses;

    // Column sums of the window's bands along this row, as prefixes over
    // the extended Doppler axis: a band's sum over columns [a, b) is then
    // band[b] - band[a].
    const std::size_t n = stride;
    double* __restrict outer = bands_.data();
    double* __restrict inner = outer + n;
    double* __restrict threshold = inner + 4 * n;
    auto bandOf = [n](double* __restrict into, const double* __restrict lo, const double* __restrict hi) {
        for (std::size_t j = 0; j < n; ++j)
            into[j] = hi[j] - lo[j];
    };
    const bool halves = (config_.method == cfar::Method::GreatestOf || config_.method == cfar::Method::SmallestOf) &&
                        s.nearCells > 0 && s.farCells > 0;
    if (halves) {
        // The near half: the band rows below this one and the cells of this
        // row below in Doppler; the far half is the rest. One pass for all
        // five bands.
        const double* __restrict oLo = row(s.outerLo);
        const double* __restrict oHi = row(s.outerHi + 1);
        const double* __restrict iLo = row(s.innerLo);
        const double* __restrict iHi = row(s.innerHi + 1);
        const double* __restrict mid = row(range);
        const double* __restrict next = row(range + 1);
        double* __restrict nearOuter = inner + n;
        double* __restrict nearInner = nearOuter + n;
        double* __restrict own = nearInner + n;
        for (std::size_t j = 0; j < n; ++j) {
            outer[j] = oHi[j] - oLo[j];
            inner[j] = iHi[j] - iLo[j];
            nearOuter[j] = mid[j] - oLo[j];
            nearInner[j] = mid[j] - iLo[j];
            own[j] = next[j] - mid[j];
        }
    } else {
        bandOf(outer, row(s.outerLo), row(s.outerHi + 1));
        bandOf(inner, row(s.innerLo), row(s.innerHi + 1));
    }
    const int a0 = 0, b0 = 2 * D + 1, a1 = D - G, b1 = D + G + 1;

    switch (config_.method) {
    case cfar::Method::CellAveraging: {
        const double f = s.factor / s.cells;
        for (int d = 0; d < kPulses; ++d)
            threshold[d] = f * (outer[d + b0] - outer[d + a0] - inner[d + b1] + inner[d + a1]);
        break;
    }
    case cfar::Method::GreatestOf:
    case cfar::Method::SmallestOf: {
        if (s.nearCells == 0 || s.farCells == 0) {
            const double f = s.factor / s.cells;
            for (int d = 0; d < kPulses; ++d)
                threshold[d] = f * (outer[d + b0] - outer[d + a0] - inner[d + b1] + inner[d + a1]);
            break;
        }
        const double* __restrict nearOuter = inner + n;
        const double* __restrict nearInner = nearOuter + n;
        const double* __restrict own = nearInner + n;
        const double inNear = 1.0 / s.nearCells, inFar = 1.0 / s.farCells, factor = s.factor;
        const bool greatest = config_.method == cfar::Method::GreatestOf;
        for (int d = 0; d < kPulses; ++d) {
            const double total = outer[d + b0] - outer[d + a0] - inner[d + b1] + inner[d + a1];
            const double nearSum = nearOuter[d + b0] - nearOuter[d + a0] - nearInner[d + b1] + nearInner[d + a1] +
                                   own[d + a1] - own[d + a0];
            const double a = nearSum * inNear, b = (total - nearSum) * inFar;
            threshold[d] = factor * (greatest ? (a > b ? a : b) : (a < b ? a : b));
        }
        break;
    }
    case cfar::Method::OrderedStatistic:
        for (int d = 0; d < kPulses; ++d)
            mask[d] = overThresholdOrdered(range, d, s);
        return;
    }
    // Apart from the arithmetic above, so that it compiles to vector
    // instructions; comparing into bytes would keep it scalar.
    for (int d = 0; d < kPulses; ++d)
        mask[d] = cut[d] > threshold[d];
}

// cut > factor * X(k) exactly when at least k training cells lie below
// cut / factor: a count, which needs no sorting. Most cells are settled
// without counting: by Cantelli's inequality at most N var / (var + t^2) of
// N values lie t or more below their mean, so a level that far below the
// training cells' mean has fewer than k cells under it.
bool CfarDetector::overThresholdOrdered(int range, int row, const RowShape& s) const
{
    const int D = outerDoppler_, G = config_.guardDoppler;
    const double cutValue = white_[static_cast<std::size_t>(range) * width_ + row + D];
    const double level = cutValue / s.factor;
    if (level <= clip_) {
        const std::size_t stride = static_cast<std::size_t>(width_) + 1;
        auto window = [&](const std::vector<double>& prefix) {
            auto at = [&](int r, int j) { return prefix[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(j)]; };
            auto rect = [&](int r0, int r1, int a, int b) { return at(r1, b) - at(r1, a) - at(r0, b) + at(r0, a); };
            return rect(s.outerLo, s.outerHi + 1, row, row + 2 * D + 1) -
                   rect(s.innerLo, s.innerHi + 1, row + D - G, row + D + G + 1);
        };
        const double n = s.cells;
        const double mean = window(clippedPrefix_) / n;
        const double variance = std::max(window(squarePrefix_) / n - mean * mean, 0.0) * (1.0 + 1e-6) +
                                1e-12 * mean * mean;
        const double t = mean - level;
        if (t > 0.0 && n * variance / (variance + t * t) < s.rank - 0.5)
            return false;
    }
    int below = 0;
    for (int r = s.outerLo; r <= s.outerHi; ++r) {
        const double* line = white_.data() + static_cast<std::size_t>(r) * width_ + row;
        for (int j = 0; j <= 2 * D; ++j)
            below += line[j] < level;
    }
    for (int r = s.innerLo; r <= s.innerHi; ++r) {
        const double* line = white_.data() + static_cast<std::size_t>(r) * width_ + row + D - G;
        for (int j = 0; j <= 2 * G; ++j)
            below -= line[j] < level;
    }
    return below >= s.rank;
}

void CfarDetector::process(const RangeDopplerMap& map, CfarOutput& out, bool keepMask)
{
    if (map.power.size() < static_cast<std::size_t>(kCells))
        throw std::invalid_argument("range-Doppler map too small");
    whiten(map);
    for (int r = 0; r < kRangeBins; ++r)
        thresholdRow(r);
    int count = 0;
    for (std::uint8_t m : mask_)
        count += m;
    out.cellsOverThreshold = count;
    if (keepMask)
        out.overThreshold = mask_;
    else
        out.overThreshold.clear();
    group(map, out);
}

void CfarDetector::group(const RangeDopplerMap& map, CfarOutput& out)
{
    out.detections.clear();
    auto whiteAt = [this](int r, int d) {
        return white_[static_cast<std::size_t>(r) * width_ + wrapRow(d) + outerDoppler_];
    };
    auto logPower = [&map](int r, int d) { return ::logPower(map, r, d); };

    const std::uint8_t* const begin = mask_.data();
    const std::uint8_t* const end = begin + mask_.size();
    for (const std::uint8_t* at = std::find(begin, end, 1); at != end; at = std::find(at + 1, end, 1)) {
            const std::size_t i = static_cast<std::size_t>(at - begin);
            const int r = static_cast<int>(i / kPulses), d = static_cast<int>(i % kPulses);
            const double value = whiteAt(r, d);
            bool peak = true;
            for (int dr = -1; dr <= 1 && peak; ++dr)
                for (int dd = -1; dd <= 1 && peak; ++dd) {
                    const int rr = r + dr, nd = wrapRow(d + dd);
                    if ((dr == 0 && dd == 0) || rr < 0 || rr >= kRangeBins)
                        continue;
                    if (!mask_[static_cast<std::size_t>(rr) * kPulses + nd])
                        continue;
                    const double other = whiteAt(rr, nd);
                    // Equal neighbours: the first in scan order wins.
                    const bool earlier = rr < r || (rr == r && dd < 0 && d + dd >= 0);
                    if (other > value || (other == value && earlier))
                        peak = false;
                }
            if (!peak)
                continue;

            Detection det;
            det.rangeBin = r;
            det.dopplerRow = d;
            const Extent extent = halfPowerExtent(map, r, d);
            det.rangeBinRefined = refineRange(map, r, d, extent);
            det.dopplerRowRefined = d + vertex(logPower(r, d - 1), logPower(r, d), logPower(r, d + 1));
            det.range_m = radar::rangeBinToMetres(det.rangeBinRefined);
            det.velocity_mps = radar::dopplerRowToVelocity(det.dopplerRowRefined, config_.carrierHz);
            det.power_db = 10.0 * std::log10(static_cast<double>(map.at(r, d)));
            det.snr_db = 10.0 * std::log10(value / snrNoise(r, d));
            out.detections.push_back(det);
        }

    // Strongest first. On the Doppler row of a stronger one (or a row next
    // to it), a peak with no real dip between the two is noise on the
    // stronger one's flat top. A peak more than sidelobeMarginDb below the
    // strongest return on those rows is taken for that return's range
    // sidelobe, whether or not the return cleared its own threshold: a
    // target crossing a range bin within the block spreads its power across
    // Doppler and can fail its threshold while its sidelobes, out in quiet
    // cells, do not.
    std::vector<std::size_t> order(out.detections.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(), [&out](std::size_t a, std::size_t b) {
        return out.detections[a].power_db > out.detections[b].power_db;
    });
    std::vector<Detection> kept;
    for (std::size_t k : order) {
        const Detection& det = out.detections[k];
        bool drop = config_.sidelobeMarginDb > 0.0 &&
                    strongestNearRow(map, det.dopplerRow) - det.power_db > config_.sidelobeMarginDb;
        for (std::size_t s = 0; s < kept.size() && !drop; ++s) {
            const Detection& strong = kept[s];
            const int rows = std::abs(strong.dopplerRow - det.dopplerRow);
            if (std::min(rows, kPulses - rows) > 1)
                continue;
            drop = noDipBetween(map, strong, det);
        }
        if (!drop)
            kept.push_back(det);
    }
    out.detections.swap(kept);
    std::stable_sort(out.detections.begin(), out.detections.end(),
                     [](const Detection& a, const Detection& b) { return a.snr_db > b.snr_db; });
}
