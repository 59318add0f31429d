#ifndef KOVRA_FRAME_H
#define KOVRA_FRAME_H

/*
 * The library's one codec for the 160000-byte sample frame, used by the
 * streaming path (transmit templates, payload rows, receive frame search)
 * and by the direct one-frame path alike:
 *   - the template (header, codebook, marker words, trailer);
 *   - row and slot layout: payload row r at KOVRA_PAYLOAD_OFFSET + 32 r,
 *     slot c at + 4 c, one little-endian 32-bit word per slot;
 *   - sample halves: which 16-bit half of a slot word carries I and which Q
 *     (streaming frames: I low; frames of the direct path: Q low);
 *   - frame search and acceptance, as one decision step that every
 *     receiver drives over its own buffer.
 * Pure functions; callable from any thread on buffers the caller owns.
 */

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kovra_frame_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Template ---------------------------------------------------------- */

/* Zero `frame`, lay down header, markers, trailer and (if given) codebook. */
void _init_frame_template(uint8_t *frame, const uint8_t *codebook);

/* Fill `codebook` (512 bytes) with the default: the first 410 bits set. */
void _default_codebook(uint8_t *codebook);

/* ---- Rows, slots and sample halves -------------------------------------- */

/* Which half of a slot word carries I. */
typedef enum kovra_halves {
    KOVRA_HALVES_IQ = 0, /* I in bytes 0-1, Q in bytes 2-3: streaming frames */
    KOVRA_HALVES_QI = 1  /* Q in bytes 0-1, I in bytes 2-3: direct-path frames */
} kovra_halves;

static inline uint8_t *_frame_row(uint8_t *frame, size_t r)
{
    return frame + KOVRA_PAYLOAD_OFFSET + r * KOVRA_ROW_BYTES;
}

static inline const uint8_t *_frame_row_c(const uint8_t *frame, size_t r)
{
    return frame + KOVRA_PAYLOAD_OFFSET + r * KOVRA_ROW_BYTES;
}

/* Slot word `slot` of row `j` of a run of payload rows. */
static inline uint32_t _slot_get(const uint8_t *rows, size_t j, unsigned slot)
{
    uint32_t w;
    memcpy(&w, rows + j * KOVRA_ROW_BYTES + (size_t)slot * KOVRA_SLOT_BYTES, sizeof w);
    return w;
}

static inline void _slot_put(uint8_t *rows, size_t j, unsigned slot, uint32_t w)
{
    memcpy(rows + j * KOVRA_ROW_BYTES + (size_t)slot * KOVRA_SLOT_BYTES, &w, sizeof w);
}

static inline uint32_t _word_pack(int16_t i, int16_t q, kovra_halves h)
{
    uint32_t lo = (uint16_t)(h == KOVRA_HALVES_IQ ? i : q);
    uint32_t hi = (uint16_t)(h == KOVRA_HALVES_IQ ? q : i);
    return lo | (hi << 16);
}

static inline int16_t _word_i(uint32_t w, kovra_halves h)
{
    return (int16_t)(uint16_t)(h == KOVRA_HALVES_IQ ? w : w >> 16);
}

static inline int16_t _word_q(uint32_t w, kovra_halves h)
{
    return (int16_t)(uint16_t)(h == KOVRA_HALVES_IQ ? w >> 16 : w);
}

/* Number of set bits among the low 8 bits of `mask`. */
int _popcount_mask(uint32_t mask);

/* Slot of hardware channel `ch` in a direct-path frame: its rank among the
 * channels of `mask`. */
static inline unsigned _direct_slot(uint32_t mask, unsigned ch)
{
    return (unsigned)_popcount_mask(mask & ((1u << ch) - 1u));
}

/* ---- Frame search and acceptance ---------------------------------------- */

/* Start of the first frame header in buf[0..len): the last 128 bytes of the
 * first run of at least 128 header bytes; -1 when there is none, or when
 * that run reaches the end of buf (it may go on). */
long _find_frame_start(const uint8_t *buf, size_t len);

/* 1 when a frame starting at `frame` passes the receiver's check. */
int _frame_accepted(const uint8_t *frame);

typedef enum kovra_sync_action {
    KOVRA_SYNC_MORE,     /* fewer than a frame's bytes held: get *n more */
    KOVRA_SYNC_SEARCHED, /* no frame start: drop the first *n bytes (a possible start is kept) */
    KOVRA_SYNC_ALIGN,    /* a frame starts at *n: drop the *n bytes before it */
    KOVRA_SYNC_REJECT,   /* the frame at the front fails its check: drop *n (its header) */
    KOVRA_SYNC_ACCEPT    /* a checked frame starts at buf[0] */
} kovra_sync_action;

/*
 * One step of the receiver's frame search over buf[0..len). `*synced` says
 * that buf starts at a frame boundary; it is updated (set on ALIGN, cleared
 * on REJECT). The caller applies the action and calls again: searching
 * starts once a whole frame's bytes are held, a start is the first run of
 * 128 header bytes, and a frame is accepted by its first byte and its
 * trailer check byte; a rejected frame costs its 128 header bytes.
 */
kovra_sync_action _frame_sync(const uint8_t *buf, size_t len, int *synced, size_t *n);

/* ---- The direct one-frame path ------------------------------------------ */

/*
 * Packs one frame: the j-th enabled channel in slot j, halves QI.
 * i_ptr[j]/q_ptr[j] point into an interleaved I,Q int16 buffer of 4096
 * samples (q = i + 1); slots without both pointers stay zero. Returns 0.
 */
int __assemble_tx_frame(uint8_t *frame, const int16_t *const i_ptr[8],
                        const int16_t *const q_ptr[8], int count, size_t *frame_size);

/*
 * Unpacks `count` samples of each channel i of `mask` with out[i] non-null
 * from an accepted frame built as __assemble_tx_frame builds it: sample j
 * is slot rank(i) of payload row j, halves QI; slots at or beyond the
 * enabled-channel count n are never read. out[i] gets interleaved I,Q:
 * floats scaled by 1/32767 with `convert`, else int16. Returns 0.
 */
int __disassemble_rx_frame(int convert, void *const out[8], const uint8_t *frame,
                           uint32_t count, uint32_t mask, int n, size_t *size);

#ifdef __cplusplus
}
#endif

#endif
