/*
 * Converts between per-channel sample buffers and rows of eight 32-bit slot words, one row per
 * sample index. Packing reads interleaved I,Q pairs (CS16 int16 or CF32 float) from up to eight
 * channel buffers and writes every slot, zeroing slots with no buffer. Unpacking writes only the
 * channels whose buffer is non-null. The dispatchers use AVX2 when _kovra_have_avx2 reports it:
 * whole groups of eight rows go through a transpose and leftover rows go to the scalar loops. CF32
 * unpacking always uses the scalar loop.
 */
#include "stream_rows.h"

#include <string.h>

#include "convert.h"
#include "frame.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define KOVRA_HAVE_X86 1
#endif

/* The division is done in double, so 32767 maps to exactly 1.0 while -32768 maps slightly below
   -1.0 (about -1.00003). */
static inline float s16_to_f(int16_t v)
{
    return (float)(v / 32767.0);
}

void _rows_pack_scalar(uint8_t *rows, const void *const by_slot[8], size_t n, int cf32)
{
    for (unsigned c = 0; c < KOVRA_NUM_SLOTS; ++c) {
        if (!by_slot[c]) {
            for (size_t j = 0; j < n; ++j)
                _slot_put(rows, j, c, 0);
        } else if (cf32) {
            const float *in = by_slot[c];
            for (size_t j = 0; j < n; ++j)
                _slot_put(rows, j, c,
                          _word_pack(_cf32_to_s16(in[2 * j]), _cf32_to_s16(in[2 * j + 1]), KOVRA_HALVES_IQ));
        } else {
            const int16_t *in = by_slot[c];
            for (size_t j = 0; j < n; ++j)
                _slot_put(rows, j, c, _word_pack(in[2 * j], in[2 * j + 1], KOVRA_HALVES_IQ));
        }
    }
}

void _rows_unpack_scalar(void *const by_slot[8], const uint8_t *rows, size_t n, int cf32)
{
    for (unsigned c = 0; c < KOVRA_NUM_SLOTS; ++c) {
        if (!by_slot[c])
            continue;
        if (cf32) {
            float *out = by_slot[c];
            for (size_t j = 0; j < n; ++j) {
                uint32_t w = _slot_get(rows, j, c);
                out[2 * j] = s16_to_f(_word_i(w, KOVRA_HALVES_IQ));
                out[2 * j + 1] = s16_to_f(_word_q(w, KOVRA_HALVES_IQ));
            }
        } else {
            int16_t *out = by_slot[c];
            for (size_t j = 0; j < n; ++j) {
                uint32_t w = _slot_get(rows, j, c);
                out[2 * j] = _word_i(w, KOVRA_HALVES_IQ);
                out[2 * j + 1] = _word_q(w, KOVRA_HALVES_IQ);
            }
        }
    }
}

#ifdef KOVRA_HAVE_X86

/* The vector forms move whole slot words: a row of 8 slots is one 256-bit
 * vector, and an interleaved I,Q int16 pair in memory is already a slot
 * word with halves IQ (little-endian), so a transpose does the packing. */
#if KOVRA_ROW_BYTES != 32
#error "the vector row code assumes rows of 8 four-byte slots"
#endif

/* 8x8 transpose of 32-bit words: r[i] word j -> r[j] word i. */
__attribute__((target("avx2"))) static inline void transpose8(__m256i r[8])
{
    /* Stage one interleaves 32-bit words of neighbouring rows, stage two interleaves 64-bit pairs,
       and stage three joins 128-bit halves across the two groups of four rows. The last stage is
       needed because AVX2 unpacks act only within each 128-bit lane. */
    __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

/* Eight CF32 samples (16 floats) -> eight slot words, same rule as _cf32_to_s16. */
__attribute__((target("avx2"))) static inline __m256i cf32_words8(const float *in)
{
    /* Each float is clamped to [-1, 1], scaled by 32767 and truncated toward zero, so 0.5 gives
       16383. */
    const __m256 one = _mm256_set1_ps(1.0f), mone = _mm256_set1_ps(-1.0f);
    const __m256 scale = _mm256_set1_ps(32767.0f);
    __m256 a = _mm256_loadu_ps(in), b = _mm256_loadu_ps(in + 8);
    a = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(a, mone), one), scale);
    b = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(b, mone), one), scale);
    __m256i p = _mm256_packs_epi32(_mm256_cvttps_epi32(a), _mm256_cvttps_epi32(b));
    /* The saturating pack interleaves a and b per 128-bit lane. Permute order 0,2,1,3 restores the
       I,Q pairs to sample order. */
    return _mm256_permute4x64_epi64(p, 0xD8);
}

__attribute__((target("avx2"))) static void rows_pack_v(uint8_t *rows, const void *const by_slot[8],
                                                        size_t n, int cf32)
{
    size_t j = 0;
    /* Each pass takes eight samples (32 bytes) from each of the eight channels as one vector per
       channel. The transpose turns these channel vectors into eight row vectors. */
    for (; j + 8 <= n; j += 8) {
        __m256i r[8];
        for (int c = 0; c < 8; ++c) {
            if (!by_slot[c])
                r[c] = _mm256_setzero_si256();
            else if (cf32)
                r[c] = cf32_words8((const float *)by_slot[c] + 2 * j);
            else
                r[c] = _mm256_loadu_si256((const __m256i *)((const int16_t *)by_slot[c] + 2 * j));
        }
        transpose8(r);
        for (int k = 0; k < 8; ++k)
            _mm256_storeu_si256((__m256i *)(rows + KOVRA_ROW_BYTES * (j + k)), r[k]);
    }
    /* Rows after the last full group of eight go to the scalar loop, with each buffer pointer
       advanced by 2*j elements. */
    if (j < n) {
        const void *tail[8];
        for (int c = 0; c < 8; ++c) {
            if (!by_slot[c])
                tail[c] = NULL;
            else if (cf32)
                tail[c] = (const float *)by_slot[c] + 2 * j;
            else
                tail[c] = (const int16_t *)by_slot[c] + 2 * j;
        }
        _rows_pack_scalar(rows + KOVRA_ROW_BYTES * j, tail, n - j, cf32);
    }
}

/* The CS16 reverse of rows_pack_v. Eight rows load as vectors, and the transpose yields one vector
   of eight I,Q pairs per slot. Only slots with a buffer are stored. */
__attribute__((target("avx2"))) static void rows_unpack_s16_v(void *const by_slot[8],
                                                              const uint8_t *rows, size_t n)
{
    size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        __m256i r[8];
        for (int k = 0; k < 8; ++k)
            r[k] = _mm256_loadu_si256((const __m256i *)(rows + KOVRA_ROW_BYTES * (j + k)));
        transpose8(r);
        for (int c = 0; c < 8; ++c)
            if (by_slot[c])
                _mm256_storeu_si256((__m256i *)((int16_t *)by_slot[c] + 2 * j), r[c]);
    }
    if (j < n) {
        void *tail[8];
        for (int c = 0; c < 8; ++c)
            tail[c] = by_slot[c] ? (void *)((int16_t *)by_slot[c] + 2 * j) : NULL;
        _rows_unpack_scalar(tail, rows + KOVRA_ROW_BYTES * j, n - j, 0);
    }
}
#endif

void _rows_pack(uint8_t *rows, const void *const by_slot[8], size_t n, int cf32)
{
#ifdef KOVRA_HAVE_X86
    /* The path is chosen at run time on every call, so one build also serves processors without
       AVX2. */
    if (_kovra_have_avx2()) {
        rows_pack_v(rows, by_slot, n, cf32);
        return;
    }
#endif
    _rows_pack_scalar(rows, by_slot, n, cf32);
}

void _rows_unpack(void *const by_slot[8], const uint8_t *rows, size_t n, int cf32)
{
#ifdef KOVRA_HAVE_X86
    if (!cf32 && _kovra_have_avx2()) {
        rows_unpack_s16_v(by_slot, rows, n);
        return;
    }
#endif
    _rows_unpack_scalar(by_slot, rows, n, cf32);
}
