/* Read-only views of a device's streaming pipeline: gates, flow-control
 * threads and ring fill. Lock-free snapshots, callable from any thread. */
#include <stdio.h>
#include <string.h>

#include "transport.h"
#include "log.h"

/* Width of the fill bar in cells, so each cell stands for 4% of the ring, and a 60% fill draws 15
   '#' cells. */
#define DIAG_BAR_CELLS 25

/* Returns KOVRA_ERR_INVALID on a null device, transport or output; otherwise zeroes `st` and
   copies the four flags. Each flag is loaded on its own, so the result is not one instant. The
   running flags are read relaxed and may lag the gates. */
int kovra_get_flowctrl_status(kovra_device_descriptor *dev, kovra_flowctrl_status *st)
{
    if (!dev || !dev->transport || !st)
        return KOVRA_ERR_INVALID;
    memset(st, 0, sizeof *st);
    kovra_transport *t = dev->transport;
    st->tx_allow = atomic_load(&t->tx_allow);
    st->rx_allow = atomic_load(&t->rx_allow);
    st->fc_tx_running = atomic_load_explicit(&t->fc_tx_running, memory_order_relaxed);
    st->fc_rx_running = atomic_load_explicit(&t->fc_rx_running, memory_order_relaxed);
    return 0;
}

/* `which` 0 picks the TX ring and any other value the RX ring. A missing ring still returns 0,
   with `st` all zero and `active` 0. `used` and `free` are read separately, so while streaming
   they need not add up to `capacity`. */
int kovra_get_ringbuf_status(kovra_device_descriptor *dev, int which, kovra_ringbuf_status *st)
{
    if (!dev || !dev->transport || !st)
        return KOVRA_ERR_INVALID;
    memset(st, 0, sizeof *st);
    const spsc_ringbuf *ring = which == 0 ? dev->transport->tx_ring : dev->transport->rx_ring;
    if (!ring)
        return 0;
    st->active = 1;
    st->capacity = ring->capacity;
    st->used = spsc_ringbuf_available(ring);
    st->free = spsc_ringbuf_free_space(ring);
    if (st->capacity > 0)
        st->fill_percent = (double)st->used / (double)st->capacity * 100.0;
    st->shutdown = spsc_ringbuf_is_shutdown(ring);
    return 0;
}

/* Only called after kovra_dump_pipeline_status has checked the device, so the status call's result
   is not looked at. */
static void print_ring(kovra_device_descriptor *dev, int which, const char *name)
{
    kovra_ringbuf_status st;
    kovra_get_ringbuf_status(dev, which, &st);
    _log_info("║ ▶ %s Ring Buffer%s║\n", name, "                                      ");
    if (!st.active) {
        _log_info("║   [NOT ACTIVE]                                      ║\n");
        return;
    }
    /* The cast truncates: 63.9% gives 0.639 * 25 = 15.97, so 15 cells; the clamps keep the count
       within 0..25. */
    int filled = (int)(st.fill_percent / 100.0 * DIAG_BAR_CELLS);
    if (filled > DIAG_BAR_CELLS)
        filled = DIAG_BAR_CELLS;
    if (filled < 0)
        filled = 0;
    char bar[DIAG_BAR_CELLS + 1];
    for (int i = 0; i < DIAG_BAR_CELLS; ++i)
        bar[i] = i < filled ? '#' : '-';
    bar[DIAG_BAR_CELLS] = '\0';
    /* Red above 80%, yellow above 50%, green otherwise; the print ends with a reset code so later
       output is uncoloured. */
    const char *colour = st.fill_percent > 80.0 ? "\033[31m" : st.fill_percent > 50.0 ? "\033[33m" : "\033[32m";
    /* Sizes are whole KB by integer division, so a ring under 1024 bytes shows 0/0 KB. */
    _log_info("║   %zu/%zu KB  %s[%s] %5.1f%%\033[0m\n", (size_t)(st.used / 1024),
              (size_t)(st.capacity / 1024), colour, bar, st.fill_percent);
}

/* Everything goes through _log_info, so nothing appears below the info level, and with a handler
   set the lines go there rather than stdout. */
int kovra_dump_pipeline_status(kovra_device_descriptor *dev)
{
    if (!dev || !dev->transport)
        return KOVRA_ERR_INVALID;
    kovra_flowctrl_status fc;
    kovra_get_flowctrl_status(dev, &fc);
    const char *allow = "\033[32mALLOW\033[0m", *block = "\033[31mBLOCK\033[0m";
    const char *run = "\033[32mRUN\033[0m", *off = "\033[33mOFF\033[0m";
    const char *sep = "╠══════════════════════════════════════════════════════╣";
    _log_info("\n");
    _log_info("╔══════════════════════════════════════════════════════╗\n");
    _log_info("║          KOVRA Pipeline Diagnostic Status           ║\n");
    _log_info("%s\n", sep);
    _log_info("║ ▶ Flow Control (atomic, updated every 1ms)          ║\n");
    _log_info("║   TX(H2C): %s  |  RX(C2H): %s           ║\n", fc.tx_allow ? allow : block,
              fc.rx_allow ? allow : block);
    _log_info("║   FC Threads: TX=%s  RX=%s                       ║\n", fc.fc_tx_running ? run : off,
              fc.fc_rx_running ? run : off);
    _log_info("%s\n", sep);
    print_ring(dev, 0, "TX");
    _log_info("%s\n", sep);
    print_ring(dev, 1, "RX");
    _log_info("╚══════════════════════════════════════════════════════╝\n");
    fflush(stdout);
    return 0;
}
