#include "frame.h"

#include <string.h>

static const uint32_t header_word = KOVRA_MARKER_WORD;

void _init_frame_template(uint8_t *frame, const uint8_t *codebook)
{
    memset(frame, 0, KOVRA_FRAME_SIZE);
    for (unsigned i = 0; i < KOVRA_HEADER_SIZE; i += 32)
        memset(frame + KOVRA_HEADER_OFFSET + i, KOVRA_HEADER_BYTE, 32);
    if (codebook)
        memcpy(frame + KOVRA_CODEBOOK_OFFSET, codebook, KOVRA_CODEBOOK_SIZE);
    memset(frame + KOVRA_TRAILER_OFFSET, KOVRA_TRAILER_BYTE, KOVRA_TRAILER_SIZE);
    for (unsigned w = 0; w < KOVRA_MARKER_WORDS; ++w) {
        uint8_t *p = frame + KOVRA_MARKER_OFFSET + 4 * w;
        p[0] = (uint8_t)(header_word);
        p[1] = (uint8_t)(header_word >> 8);
        p[2] = (uint8_t)(header_word >> 16);
        p[3] = (uint8_t)(header_word >> 24);
    }
}

void _default_codebook(uint8_t *codebook)
{
    memset(codebook, 0, KOVRA_CODEBOOK_SIZE);
    unsigned full = KOVRA_CODEBOOK_DEFAULT_BITS / 8;
    unsigned rest = KOVRA_CODEBOOK_DEFAULT_BITS % 8;
    memset(codebook, 0xFF, full);
    if (rest)
        codebook[full] = (uint8_t)(0xFF00u >> rest);
}

int _popcount_mask(uint32_t mask)
{
    return __builtin_popcount(mask & 0xFFu);
}

long _find_frame_start(const uint8_t *buf, size_t len)
{
    if (len < KOVRA_HEADER_SIZE)
        return -1;
    size_t last = len - KOVRA_HEADER_SIZE; /* last start that still fits */
    size_t pos = 0;
    while (pos <= last) {
        const uint8_t *hit = memchr(buf + pos, KOVRA_HEADER_BYTE, last - pos + 1);
        if (!hit)
            return -1;
        size_t p = (size_t)(hit - buf);
        size_t k = 1;
        while (k < KOVRA_HEADER_SIZE && buf[p + k] == KOVRA_HEADER_BYTE)
            ++k;
        if (k == KOVRA_HEADER_SIZE) {
            /* A longer run is header bytes before the header (a board that
             * sent them for a while): the frame's own header is the run's
             * last 128 bytes, as byte 128 of a frame is never 0x5A. Taking
             * the run's first 128 would accept the frame up to 96 bytes
             * early, its trailer check still landing in the trailer. A run
             * that reaches the end may go on: decided once more has come. */
            size_t end = p + k;
            while (end < len && buf[end] == KOVRA_HEADER_BYTE)
                ++end;
            if (end == len)
                return -1;
            return (long)(end - KOVRA_HEADER_SIZE);
        }
        /* No run can start inside the bytes just checked. */
        pos = p + k + 1;
    }
    return -1;
}

int _frame_accepted(const uint8_t *frame)
{
    return frame[0] == KOVRA_HEADER_BYTE && frame[KOVRA_TRAILER_CHECK_OFFSET] == KOVRA_TRAILER_BYTE;
}

kovra_sync_action _frame_sync(const uint8_t *buf, size_t len, int *synced, size_t *n)
{
    if (len < KOVRA_FRAME_SIZE) {
        *n = KOVRA_FRAME_SIZE - len;
        return KOVRA_SYNC_MORE;
    }
    if (!*synced) {
        long p = _find_frame_start(buf, len);
        if (p < 0) {
            /* A header may straddle the end: keep its possible start. A run
             * of header bytes reaching the end keeps 128 of them, so its end,
             * where the header is, can still be found. */
            size_t keep = KOVRA_HEADER_SIZE - 1;
            size_t run = 0;
            while (run < KOVRA_HEADER_SIZE && buf[len - 1 - run] == KOVRA_HEADER_BYTE)
                ++run;
            if (run == KOVRA_HEADER_SIZE)
                keep = KOVRA_HEADER_SIZE;
            *n = len - keep;
            return KOVRA_SYNC_SEARCHED;
        }
        *synced = 1;
        if (p > 0) {
            *n = (size_t)p;
            return KOVRA_SYNC_ALIGN;
        }
    }
    if (_frame_accepted(buf)) {
        *n = 0;
        return KOVRA_SYNC_ACCEPT;
    }
    *synced = 0;
    *n = KOVRA_HEADER_SIZE;
    return KOVRA_SYNC_REJECT;
}

int __assemble_tx_frame(uint8_t *frame, const int16_t *const i_ptr[8],
                        const int16_t *const q_ptr[8], int count, size_t *frame_size)
{
    _init_frame_template(frame, NULL);
    uint8_t *rows = _frame_row(frame, 0);
    for (unsigned j = 0; j < KOVRA_NUM_SLOTS; ++j) {
        if ((int)j >= count || !i_ptr[j] || !q_ptr[j])
            continue;
        for (size_t r = 0; r < KOVRA_SAMPLES_PER_FRAME; ++r)
            _slot_put(rows, r, j, _word_pack(i_ptr[j][2 * r], q_ptr[j][2 * r], KOVRA_HALVES_QI));
    }
    if (frame_size)
        *frame_size = KOVRA_FRAME_SIZE;
    return 0;
}

int __disassemble_rx_frame(int convert, void *const out[8], const uint8_t *frame,
                           uint32_t count, uint32_t mask, int n, size_t *size)
{
    const float scale = 3.0518509e-05f;
    const uint8_t *rows = _frame_row_c(frame, 0);
    if (count > KOVRA_SAMPLES_PER_FRAME)
        count = KOVRA_SAMPLES_PER_FRAME;
    for (unsigned ch = 0; ch < KOVRA_NUM_SLOTS; ++ch) {
        if (!(mask & (1u << ch)) || !out[ch])
            continue;
        unsigned slot = _direct_slot(mask, ch);
        if ((int)slot >= n)
            continue;
        for (uint32_t j = 0; j < count; ++j) {
            uint32_t w = _slot_get(rows, j, slot);
            int16_t i = _word_i(w, KOVRA_HALVES_QI), q = _word_q(w, KOVRA_HALVES_QI);
            if (convert) {
                float *o = out[ch];
                o[2 * j] = (float)i * scale;
                o[2 * j + 1] = (float)q * scale;
            } else {
                int16_t *o = out[ch];
                o[2 * j] = i;
                o[2 * j + 1] = q;
            }
        }
    }
    if (size)
        *size = 0;
    return 0;
}
