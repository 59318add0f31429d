#include "render_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define XDMASIM_X86 1
#endif

namespace xdmasim {

namespace {

// Values are clamped here before the integer conversion so that a huge
// amplitude saturates the ADC instead of overflowing the conversion.
constexpr float kClampLimit = 1.0e9f;

#if XDMASIM_X86
__attribute__((target("avx2,fma"))) void rows_avx2(const RowsInput& in, uint8_t* out)
{
    const __m256 g = _mm256_set1_ps(in.gain);
    const __m256 hi = _mm256_set1_ps(kClampLimit), lo = _mm256_set1_ps(-kClampLimit);
    // Eight int32 offsets are loaded, one per channel, so dc must point at eight values.
    const __m256i dc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.dc));
    // Within each 128-bit lane, I0..I3 Q0..Q3 (16 bits each) become I0 Q0 I1 Q1 ...
    const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                                0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    for (size_t j = 0; j < in.rows; ++j) {
        const size_t at = j * 8;
        __m256 re = in.now_re ? _mm256_mul_ps(_mm256_loadu_ps(in.now_re + at), g) : _mm256_setzero_ps();
        __m256 im = in.now_im ? _mm256_mul_ps(_mm256_loadu_ps(in.now_im + at), g) : _mm256_setzero_ps();
        for (size_t k = 0; k < in.echoes; ++k) {
            // A step of 0 makes from 0 for every row, so the same eight channel weights are reused
            // while the per-row phasor varies.
            const size_t from = j * (in.echo_step ? in.echo_step[k] : 8);
            const __m256 cr = _mm256_broadcast_ss(in.coef_re[k] + j);
            const __m256 ci = _mm256_broadcast_ss(in.coef_im[k] + j);
            const __m256 xr = _mm256_loadu_ps(in.echo_re[k] + from);
            const __m256 xi = _mm256_loadu_ps(in.echo_im[k] + from);
            // re - ci*xi first, then + cr*xr: the real part of the complex product added to the
            // running sum.
            re = _mm256_fmadd_ps(cr, xr, _mm256_fnmadd_ps(ci, xi, re));
            im = _mm256_fmadd_ps(cr, xi, _mm256_fmadd_ps(ci, xr, im));
        }
        // The clamp keeps out-of-range floats from turning into the integer-indefinite value; the
        // conversion rounds in the current mode, as nearbyint does in the scalar path.
        __m256i i = _mm256_add_epi32(_mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(re, hi), lo)), dc);
        __m256i q = _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(im, hi), lo));
        if (in.noise) {
            const int16_t* n = in.noise + 2 * at;
            i = _mm256_add_epi32(i, _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(n))));
            q = _mm256_add_epi32(q, _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(n + 8))));
        }
        // Lane-wise saturating pack: [I0..3 Q0..3 | I4..7 Q4..7], the ADC's clipping.
        const __m256i packed = _mm256_shuffle_epi8(_mm256_packs_epi32(i, q), interleave);
        // Each word is 4 bytes, so a row of eight channels fills exactly the 32 bytes stored.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * at), packed);
    }
}

__attribute__((target("avx2"))) void decode_avx2(const uint8_t* words, size_t n, float* re, float* im)
{
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 4 * k));
        // Shifting left then arithmetically right by 16 sign-extends the low half; word 0x0001FFFF
        // gives I = -1, Q = 1.
        _mm256_storeu_ps(re + k, _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16)));
        _mm256_storeu_ps(im + k, _mm256_cvtepi32_ps(_mm256_srai_epi32(w, 16)));
    }
    // The leftover words below a multiple of eight are split one by one.
    for (; k < n; ++k) {
        uint32_t w;
        std::memcpy(&w, words + 4 * k, 4);
        re[k] = static_cast<float>(static_cast<int16_t>(w & 0xFFFF));
        im[k] = static_cast<float>(static_cast<int16_t>(w >> 16));
    }
}

// Eight rows at a time: transposed so that each lane is a row, the sum
// over transmit channels is eight lane-wise multiply-adds per beam.
__attribute__((target("avx2,fma"))) inline void transpose8(const float* x, __m256 (&col)[8])
{
    // An 8x8 transpose of rows by channel: afterwards col[t] holds transmit channel t of the eight
    // rows, one row per lane.
    __m256 r[8], t[8];
    for (int i = 0; i < 8; ++i)
        r[i] = _mm256_loadu_ps(x + 8 * i);
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
    }
    for (int h = 0; h < 8; h += 4) {
        r[h + 0] = _mm256_shuffle_ps(t[h + 0], t[h + 2], _MM_SHUFFLE(1, 0, 1, 0));
        r[h + 1] = _mm256_shuffle_ps(t[h + 0], t[h + 2], _MM_SHUFFLE(3, 2, 3, 2));
        r[h + 2] = _mm256_shuffle_ps(t[h + 1], t[h + 3], _MM_SHUFFLE(1, 0, 1, 0));
        r[h + 3] = _mm256_shuffle_ps(t[h + 1], t[h + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    for (int i = 0; i < 4; ++i) {
        col[i] = _mm256_permute2f128_ps(r[i], r[i + 4], 0x20);
        col[i + 4] = _mm256_permute2f128_ps(r[i], r[i + 4], 0x31);
    }
}

__attribute__((target("avx2,fma"))) void beams_avx2(const BeamInput& in, size_t rows)
{
    // rows here must be a multiple of eight, since each step reads eight whole rows; render_beams
    // passes only that part.
    for (size_t j = 0; j < rows; j += 8) {
        __m256 xr[8], xi[8];
        transpose8(in.x_re + 8 * j, xr);
        transpose8(in.x_im + 8 * j, xi);
        for (size_t b = 0; b < in.beams; ++b) {
            // Four sums apart, so the multiply-adds do not wait on each other.
            __m256 rr = _mm256_setzero_ps(), ii = rr, ri = rr, ir = rr;
            for (int t = 0; t < 8; ++t) {
                const __m256 wr = _mm256_broadcast_ss(in.tx_re[b] + t);
                const __m256 wi = _mm256_broadcast_ss(in.tx_im[b] + t);
                rr = _mm256_fmadd_ps(wr, xr[t], rr);
                ii = _mm256_fmadd_ps(wi, xi[t], ii);
                ri = _mm256_fmadd_ps(wr, xi[t], ri);
                ir = _mm256_fmadd_ps(wi, xr[t], ir);
            }
            // For each row, the real part is rr - ii and the imaginary part ri + ir of the weight
            // times the sample.
            _mm256_storeu_ps(in.out_re[b] + j, _mm256_sub_ps(rr, ii));
            _mm256_storeu_ps(in.out_im[b] + j, _mm256_add_ps(ri, ir));
        }
    }
}

bool have_avx2()
{
    // Checked once; both features are needed because the kernels use FMA as well as AVX2.
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return yes;
}
#endif

int32_t adc(float v)
{
    // Rounds to the nearest integer in the current rounding mode after clamping to plus or minus
    // 1e9, so the int32 conversion never overflows.
    return static_cast<int32_t>(std::nearbyint(std::clamp(v, -kClampLimit, kClampLimit)));
}

uint16_t clip(int64_t v)
{
    // Saturates to int16 and keeps its bit pattern as the 16-bit field: 40000 becomes 0x7FFF,
    // -40000 becomes 0x8000.
    return static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)));
}

void rows_plain(const RowsInput& in, uint8_t* out)
{
    for (size_t j = 0; j < in.rows; ++j)
        for (size_t c = 0; c < 8; ++c) {
            const size_t at = j * 8 + c;
            float re = in.now_re ? in.gain * in.now_re[at] : 0.0f;
            float im = in.now_im ? in.gain * in.now_im[at] : 0.0f;
            for (size_t k = 0; k < in.echoes; ++k) {
                const size_t from = j * (in.echo_step ? in.echo_step[k] : 8) + c;
                const float cr = in.coef_re[k][j], ci = in.coef_im[k][j];
                const float xr = in.echo_re[k][from], xi = in.echo_im[k][from];
                re += cr * xr - ci * xi;
                im += cr * xi + ci * xr;
            }
            const int16_t* n = in.noise ? in.noise + 16 * j : nullptr;
            // Summed in 64 bits so that the ADC value, DC and noise cannot overflow before clip
            // saturates them.
            const int64_t i = int64_t{adc(re)} + in.dc[c] + (n ? n[c] : 0);
            const int64_t q = int64_t{adc(im)} + (n ? n[8 + c] : 0);
            const uint32_t w = clip(i) | (static_cast<uint32_t>(clip(q)) << 16);
            std::memcpy(out + 4 * at, &w, 4);
        }
}

// first lets this finish only the rows the AVX2 kernel left.
void beams_plain(const BeamInput& in, size_t first)
{
    for (size_t j = first; j < in.rows; ++j)
        for (size_t b = 0; b < in.beams; ++b) {
            const float* xr = in.x_re + j * 8;
            const float* xi = in.x_im + j * 8;
            float br = 0, bi = 0;
            for (size_t t = 0; t < 8; ++t) {
                br += in.tx_re[b][t] * xr[t] - in.tx_im[b][t] * xi[t];
                bi += in.tx_re[b][t] * xi[t] + in.tx_im[b][t] * xr[t];
            }
            in.out_re[b][j] = br;
            in.out_im[b][j] = bi;
        }
}

}  // namespace

void render_rows(const RowsInput& in, uint8_t* out)
{
#if XDMASIM_X86
    if (have_avx2())
        return rows_avx2(in, out);
#endif
    rows_plain(in, out);
}

void render_beams(const BeamInput& in)
{
    size_t done = 0;
#if XDMASIM_X86
    if (have_avx2()) {
        // For example, 20 rows gives 16 done by AVX2, and the scalar loop covers rows 16 to 19.
        done = in.rows / 8 * 8;
        beams_avx2(in, done);
    }
#endif
    beams_plain(in, done);
}

void decode_words(const uint8_t* words, size_t n, float* re, float* im)
{
#if XDMASIM_X86
    if (have_avx2())
        return decode_avx2(words, n, re, im);
#endif
    for (size_t k = 0; k < n; ++k) {
        uint32_t w;
        std::memcpy(&w, words + 4 * k, 4);
        re[k] = static_cast<float>(static_cast<int16_t>(w & 0xFFFF));
        im[k] = static_cast<float>(static_cast<int16_t>(w >> 16));
    }
}

}  // namespace xdmasim
