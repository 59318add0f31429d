/*
 * Provides single-precision FFT helpers over FFTW. There are one-shot forward, inverse and
 * conjugated transforms planned per call with FFTW_ESTIMATE, windowed two-dimensional row or
 * column transforms built on them, a row-wise inverse sharing one plan, a half swap, and a
 * singleton caching FFTW_MEASURE plans by size. Every plan is created under fftwfPlannerMutex()
 * and executed outside it. The cached plans import saved wisdom before planning and save it after,
 * and each call to fft runs its size's plan on arrays of its own.
 */
#include "fftwf_wrapper.h"

#include "stft.h"
#include "fftw_wisdom.h"

#include <cmath>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

enum class Flavour { Forward, Conjugate, Inverse };

// The input is copied in before planning, which works because FFTW_ESTIMATE planning leaves the
// arrays alone; measuring planners may overwrite them.
ComplexVector oneShot(const ComplexVector& in, Flavour flavour)
{
    const std::size_t n = in.size();
    if (n == 0)
        return {};
    const bool inverse = flavour == Flavour::Inverse;
    FftwfBuffer a(n), b(n);
    if (!a || !b)
        throw std::runtime_error(inverse ? "FFTW IFFT: memory allocation failed"
                                         : "FFTW memory allocation failed");
    std::copy(in.begin(), in.end(), a.samples());
    FftwfPlan plan;
    {
        std::lock_guard<std::mutex> lock(fftwfPlannerMutex());
        // FFTW's planner is not thread-safe, so creation is serialised while execution runs
        // unlocked.
        plan = FftwfPlan(fftwf_plan_dft_1d(static_cast<int>(n), a.get(), b.get(),
                                           inverse ? FFTW_BACKWARD : FFTW_FORWARD,
                                           FFTW_ESTIMATE));
    }
    if (!plan)
        throw std::runtime_error(inverse ? "FFTW IFFT: plan creation failed"
                                         : "FFTW plan creation failed");
    fftwf_execute(plan.get());

    ComplexVector out(b.samples(), b.samples() + n);
    if (flavour == Flavour::Conjugate) {
        for (auto& v : out)
            v = std::conj(v);
    } else if (inverse) {
        const float scale = static_cast<float>(n);
        for (auto& v : out)
            v /= scale;
    }
    return out;
}

// Every row is compared with the first. Callers check for an empty matrix first, since front() of
// an empty vector is undefined.
void requireRectangular(const ComplexMatrix& m)
{
    for (const auto& row : m)
        if (row.size() != m.front().size())
            throw std::invalid_argument("All rows must have the same number of columns");
}

}  // namespace

ComplexVector fft_fftwf(const ComplexVector& in) { return oneShot(in, Flavour::Forward); }

ComplexVector ifft_fftwf(const ComplexVector& in) { return oneShot(in, Flavour::Inverse); }

ComplexVector fft_and_conjugate_fftwf(const ComplexVector& in)
{
    return oneShot(in, Flavour::Conjugate);
}

ComplexVector fft1d_fftwf(const ComplexVector& in) { return fft_fftwf(in); }

// One window formula serves both precisions: the spectra's double window is
// the reference, and this is it in single precision.
std::vector<float> generateHammingWindow(int N)
{
    const std::vector<double> w = generateWindow(N, "Hamming");
    return std::vector<float>(w.begin(), w.end());
}

ComplexMatrix fft2d_fftwf(const ComplexMatrix& m, int axis)
{
    // An empty matrix or empty first row returns empty before the axis is even checked.
    if (m.empty() || m.front().empty())
        return {};
    if (axis != 0 && axis != 1)
        throw std::invalid_argument("axis must be 0 (rows) or 1 (columns)");
    requireRectangular(m);

    const std::size_t rows = m.size(), cols = m.front().size();
    ComplexMatrix result = m;
    // With axis 1, each row is multiplied by a Hamming window as long as the row and then
    // transformed. With axis 0, the same is done down each column and the result is written back
    // into that column. A 3x4 matrix with axis 1 makes three 4-point transforms.
    if (axis == 1) {
        const auto w = generateHammingWindow(static_cast<int>(cols));
        ComplexVector t(cols);
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < cols; ++c)
                t[c] = m[r][c] * w[c];
            result[r] = fft1d_fftwf(t);
        }
    } else {
        const auto w = generateHammingWindow(static_cast<int>(rows));
        ComplexVector t(rows);
        for (std::size_t c = 0; c < cols; ++c) {
            for (std::size_t r = 0; r < rows; ++r)
                t[r] = m[r][c] * w[r];
            const ComplexVector f = fft1d_fftwf(t);
            for (std::size_t k = 0; k < rows; ++k)
                result[k][c] = f[k];
        }
    }
    return result;
}

ComplexMatrix ifft2d_fftwf(const ComplexMatrix& m)
{
    if (m.empty())
        return {};
    requireRectangular(m);
    const std::size_t cols = m.front().size();
    // Rows with no columns come back as that many empty rows, with no plan made.
    ComplexMatrix result(m.size(), ComplexVector(cols));
    if (cols == 0)
        return result;

    // One backward plan serves every row, because all rows have `cols` elements. Each row is
    // copied into `a`, the plan is executed, and `b` is divided by `cols`.
    FftwfBuffer a(cols), b(cols);
    if (!a || !b)
        throw std::runtime_error("FFTW memory allocation failed");
    FftwfPlan plan;
    {
        std::lock_guard<std::mutex> lock(fftwfPlannerMutex());
        plan = FftwfPlan(fftwf_plan_dft_1d(static_cast<int>(cols), a.get(), b.get(),
                                           FFTW_BACKWARD, FFTW_ESTIMATE));
    }
    if (!plan)
        throw std::runtime_error("FFTW plan creation failed");

    const float scale = static_cast<float>(cols);
    for (std::size_t r = 0; r < m.size(); ++r) {
        std::copy(m[r].begin(), m[r].end(), a.samples());
        fftwf_execute(plan.get());
        for (std::size_t k = 0; k < cols; ++k)
            result[r][k] = b.samples()[k] / scale;
    }
    return result;
}

void fftshift2d(ComplexMatrix& m, int axis)
{
    if (m.empty())
        return;
    if (axis != 0 && axis != 1)
        throw std::invalid_argument("axis must be 0 or 1");
    requireRectangular(m);

    if (axis == 0) {
        // Element j is swapped with element h+j+odd; for n = 4 the order 0,1,2,3 becomes 2,3,0,1.
        const std::size_t n = m.size(), h = n / 2, odd = n % 2;
        for (std::size_t j = 0; j < h; ++j)
            std::swap(m[j], m[h + j + odd]);
    } else {
        for (auto& row : m) {
            const std::size_t n = row.size(), h = n / 2, odd = n % 2;
            for (std::size_t j = 0; j < h; ++j)
                std::swap(row[j], row[h + j + odd]);
        }
    }
}

FFTWfWrapper& FFTWfWrapper::instance()
{
    // The function-local static is built once, on the first call, with initialisation that C++
    // makes thread-safe.
    static FFTWfWrapper wrapper;
    return wrapper;
}

FFTWfWrapper::FFTWfWrapper()
{
    // hardware_concurrency may report 0, which falls back to one thread. The thread count applies
    // to plans created after this call.
    const unsigned hw = std::thread::hardware_concurrency();
    std::lock_guard<std::mutex> lock(fftwfPlannerMutex());
    fftwfEnsureThreadsLocked();
    fftwf_plan_with_nthreads(hw > 0 ? static_cast<int>(hw) : 1);
}

FFTWfWrapper::~FFTWfWrapper()
{
    // The cached plans are destroyed before FFTW's thread support is cleaned up.
    cleanup();
    std::lock_guard<std::mutex> lock(fftwfPlannerMutex());
    fftwf_cleanup_threads();
}

const FFTPlanCache& FFTWfWrapper::getPlan(std::size_t size)
{
    // mutex_ is held through lookup and planning, so a new size is planned once. A long
    // FFTW_MEASURE planning run holds up lookups of every other size meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = plans_.find(size);
    if (found != plans_.end())
        return found->second;

    FFTPlanCache record;
    record.size = size;
    record.in = FftwfBuffer(size);
    record.out = FftwfBuffer(size);
    if (!record.in || !record.out)
        throw std::runtime_error("FFTW malloc failed");
    // The wisdom functions take the planner mutex themselves, so they sit outside the inner lock.
    // Wisdom is saved even when planning failed. FFTW_MEASURE may overwrite record.in and
    // record.out, which hold no data yet.
    fftwfImportSavedWisdom();
    {
        std::lock_guard<std::mutex> planner(fftwfPlannerMutex());
        record.plan = FftwfPlan(fftwf_plan_dft_1d(static_cast<int>(size), record.in.get(),
                                                  record.out.get(), FFTW_FORWARD, FFTW_MEASURE));
    }
    fftwfSaveWisdom();
    if (!record.plan)
        throw std::runtime_error("FFTW plan creation failed");
    // The returned reference points into plans_, which cleanup empties.
    return plans_.emplace(size, std::move(record)).first->second;
}

ComplexVector FFTWfWrapper::fft(const ComplexVector& v)
{
    if (v.empty())
        return {};
    const FFTPlanCache& record = getPlan(v.size());
    // The record's own arrays would be shared by every caller of this size;
    // arrays from fftwf_malloc have the alignment the plan was made for.
    FftwfBuffer in(v.size()), out(v.size());
    if (!in || !out)
        throw std::runtime_error("FFTW malloc failed");
    std::copy(v.begin(), v.end(), in.samples());
    // The record's plan is applied to this call's arrays, so concurrent callers of one size share
    // only the plan, never buffers.
    fftwf_execute_dft(record.plan.get(), in.get(), out.get());
    return ComplexVector(out.samples(), out.samples() + v.size());
}

void FFTWfWrapper::cleanup()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Destroys every cached plan; any reference getPlan returned earlier no longer refers to one.
    plans_.clear();
}
