/* A program of someone else's, built against an installed kovra: it finds
 * the board, receives a few frames of channel 0 and keeps the library's
 * messages off its terminal, counting them instead. */
#include <stdint.h>
#include <stdio.h>

#include "kovra_api.h"

struct counts {
    int info;
    int error;
};

/* Library threads report too; the counts are only read after they end. */
static void count_message(int level, const char *msg, void *user)
{
    struct counts *c = user;
    (void)msg;
    if (level == KOVRA_LOG_ERROR)
        __atomic_fetch_add(&c->error, 1, __ATOMIC_RELAXED);
    else
        __atomic_fetch_add(&c->info, 1, __ATOMIC_RELAXED);
}

int main(void)
{
    struct counts counts = {0, 0};
    kovra_set_log_handler(count_message, &counts);

    kovra_device_info info[8];
    if (kovra_enumerate_devices(info, 8) < 1) {
        fprintf(stderr, "kovra_probe: no board\n");
        return 1;
    }
    kovra_device_descriptor *dev = kovra_open_device("devid:0");
    if (!dev) {
        fprintf(stderr, "kovra_probe: cannot open board 0\n");
        return 1;
    }
    const uint64_t channel[1] = {0};
    kovra_stream *rx = kovra_setup_stream(dev, KOVRA_RX, "CS16", channel, 1);
    int r = rx ? kovra_activate_stream(dev, rx) : KOVRA_ERR_INVALID;
    if (r != 0) {
        fprintf(stderr, "kovra_probe: no receive stream: %s\n", kovra_strerror(r));
        kovra_close_device(dev);
        return 1;
    }

    static int16_t samples[2 * 4096];
    void *buffers[1] = {samples};
    long received = 0;
    /* Each read waits at most a second; the simulator delivers at once, so
     * the bound only ends a run whose board has stalled. */
    for (int attempt = 0; attempt < 60 && received < 4L * 4096; ++attempt) {
        int flags = 0;
        long long time_ns = 0;
        r = kovra_read_stream(dev, rx, buffers, 4096, &flags, &time_ns, 1000000);
        if (r < 0)
            break;
        received += r;
    }
    uint64_t frames_ok = 0, frames_bad = 0;
    kovra_get_stream_stats(rx, &frames_ok, &frames_bad);
    kovra_deactivate_stream(dev, rx);
    kovra_close_stream(dev, rx);
    kovra_close_device(dev);

    printf("board %u: %s\n", (unsigned)info[0].id, info[0].label);
    printf("received %ld samples in %llu frames\n", received, (unsigned long long)frames_ok);
    printf("library messages: %d, errors among them: %d\n", counts.info + counts.error, counts.error);
    if (r < 0) {
        fprintf(stderr, "kovra_probe: read failed: %s\n", kovra_strerror(r));
        return 1;
    }
    return received >= 4L * 4096 && frames_ok > 0 ? 0 : 1;
}
