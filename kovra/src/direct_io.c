/* One-frame transfers without the streaming threads. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "convert.h"
#include "frame.h"
#include "hw_access.h"
#include "transport.h"
#include "log.h"

/* How far a direct receive looks for an acceptable frame before it gives
 * up, so that a board sending no frames cannot keep it searching. */
#define DIRECT_SEARCH_LIMIT (16ull * KOVRA_FRAME_SIZE)

int send_data_pcie(kovra_transport *t, void *const bufs[8], int samples, uint32_t mask,
                   uint64_t unused_time, int unused_flags)
{
    (void)unused_time;
    (void)unused_flags;
    if (!t || !t->link)
        return KOVRA_ERR_INVALID;
    if (t->link->h2c_fd < 0)
        return KOVRA_ERR_NOT_OPEN;
    if ((mask & 0xFFu) == 0 || !bufs || samples <= 0)
        return KOVRA_ERR_INVALID;
    if (!t->tx_meta[0]) {
        _log_error_out("[TX] Error: tx_meta buffer not initialized.\n");
        return KOVRA_ERR_NO_MEMORY;
    }
    int n = _popcount_mask(mask);
    if ((uint64_t)samples * (uint64_t)n > t->link->tx_limit) {
        _log_error_out("[TX] Error: Buffer overflow risk (req %u > max %u)\n",
                       (unsigned)((uint64_t)samples * (uint64_t)n), t->link->tx_limit);
        return KOVRA_ERR_INVALID;
    }

    /* The frame always carries 4096 rows; shorter inputs are zero-padded
     * here so packing never reads past what the caller supplied. */
    const size_t per_ch = (size_t)KOVRA_SAMPLES_PER_FRAME * 2;
    const size_t take = (size_t)(samples < (int)KOVRA_SAMPLES_PER_FRAME ? samples
                                                                         : (int)KOVRA_SAMPLES_PER_FRAME);
    int16_t *conv = calloc((size_t)n * per_ch, sizeof(int16_t));
    if (!conv)
        return KOVRA_ERR_NO_MEMORY;
    const int16_t *iptr[8] = {0};
    const int16_t *qptr[8] = {0};
    int k = 0;
    for (int c = 0; c < 8; ++c) {
        if (!(mask & (1u << c)))
            continue;
        int16_t *seg = conv + (size_t)k * per_ch;
        if (bufs[c]) {
            if (t->link->format == KOVRA_FORMAT_FLOAT)
                to_int16(seg, bufs[c], take * 2, 32767.0f);
            else
                memcpy(seg, bufs[c], take * 2 * sizeof(int16_t));
        }
        iptr[k] = seg;
        qptr[k] = seg + 1;
        ++k;
    }
    __assemble_tx_frame(t->tx_meta[0], iptr, qptr, n, NULL);
    free(conv);
    if (_pwrite_all(t->link->h2c_fd, t->tx_meta[0], KOVRA_FRAME_SIZE, 0) != 0) {
        _log_error_out("[TX] pwrite failed: %s\n", strerror(errno));
        return KOVRA_ERR_IO;
    }
    /* One frame carries at most 4096 samples per channel: say how many went. */
    return (int)take;
}

/* Reads exactly `len` bytes at card address `card`. 0, or KOVRA_ERR_IO on a
 * failed read or end of data. */
static int read_exact(int fd, uint8_t *dst, size_t len, uint64_t card)
{
    size_t got = 0;
    while (got < len) {
        size_t chunk = len - got;
        if (chunk > KOVRA_HW_MAX_CHUNK)
            chunk = KOVRA_HW_MAX_CHUNK;
        ssize_t r = kovra_hw_pread(fd, dst + got, chunk, card + got);
        if (r < 0) {
            _log_error("[RX] pread failed: %s\n", strerror(errno));
            return KOVRA_ERR_IO;
        }
        /* End of data before the frame is complete: nothing valid to unpack. */
        if (r == 0)
            return KOVRA_ERR_IO;
        got += (size_t)r;
    }
    return 0;
}

int recv_data_pcie(kovra_transport *t, void *const bufs[8], uint32_t samples, uint32_t mask,
                   size_t *size)
{
    if (!t || !t->link)
        return KOVRA_ERR_INVALID;
    if (t->link->c2h_fd < 0)
        return KOVRA_ERR_NOT_OPEN;
    if ((mask & 0xFFu) == 0 || !bufs)
        return KOVRA_ERR_INVALID;
    if (!t->rx_meta[0]) {
        _log_error_out("[RX] Error: rx_meta buffer not initialized.\n");
        return KOVRA_ERR_NO_MEMORY;
    }
    if (samples > KOVRA_SAMPLES_PER_FRAME) {
        _log_error_out("[RX] Error: req samples %u > max payload 4096\n", samples);
        return KOVRA_ERR_INVALID;
    }

    /* Find and check the frame as the streaming reader does, reading only
     * what the search asks for, so a board that sends frame after frame is
     * left at the next frame's start. */
    uint8_t *buf = t->rx_meta[0];
    size_t fill = 0;
    uint64_t card = 0; /* bytes read so far, which is also the card address */
    int synced = 0;
    for (;;) {
        size_t k;
        kovra_sync_action a = _frame_sync(buf, fill, &synced, &k);
        if (a == KOVRA_SYNC_ACCEPT)
            break;
        if (a == KOVRA_SYNC_MORE) {
            if (card >= DIRECT_SEARCH_LIMIT) {
                _log_error_out("[RX] Error: no frame found in %llu bytes\n", (unsigned long long)card);
                return KOVRA_ERR_IO;
            }
            int r = read_exact(t->link->c2h_fd, buf + fill, k, card);
            if (r != 0)
                return r;
            fill += k;
            card += k;
            continue;
        }
        memmove(buf, buf + k, fill - k);
        fill -= k;
    }
    __disassemble_rx_frame(t->link->format == KOVRA_FORMAT_FLOAT, bufs, buf, samples, mask,
                           _popcount_mask(mask), size);
    return (int)samples;
}
