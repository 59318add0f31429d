/* Boards: enumeration, option strings, open/close and the RF setters with
 * their cache. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "hw_access.h"
#include "streaming.h"
#include "transport.h"
#include "log.h"

/* Boards 0 through 7 are both the range enumeration scans and the range a "devid:" option may
   name. */
#define KOVRA_MAX_BOARDS 8u

/* Entries are filled in board-index order, one per index whose user node exists, and scanning
   stops as soon as `len` entries are filled. An entry still counts when the node cannot be opened
   or mapped. */
int kovra_enumerate_devices(kovra_device_info *infos, size_t len)
{
    if (!infos || len == 0)
        return KOVRA_ERR_INVALID;
    int found = 0;
    for (unsigned i = 0; i < KOVRA_MAX_BOARDS && (size_t)found < len; ++i) {
        char node[64];
        snprintf(node, sizeof node, "/dev/xdma%u_user", i);
        /* A non-zero result means the node is absent; that index gets no entry and leaves no gap
           in `infos`. */
        if (kovra_hw_node_exists(node) != 0)
            continue;
        kovra_device_info *d = &infos[found++];
        /* Zeroing first is what leaves serial as "" and aurora_ok as 0 when the open or the
           mapping below fails. */
        memset(d, 0, sizeof *d);
        d->id = i;
        snprintf(d->label, sizeof d->label, "ZELT XDMA SDR (id=%u)", i);
        d->num_channels = 2;
        int fd = kovra_hw_open(node, O_RDWR | O_SYNC);
        if (fd < 0)
            continue;
        /* Only one read-only page is mapped, enough to read register word 0. The atomic load reads
           that word once, as a single 32-bit access. */
        void *map = kovra_hw_map(fd, 4096, PROT_READ);
        if (map != MAP_FAILED) {
            d->aurora_ok = __atomic_load_n((const uint32_t *)map, __ATOMIC_RELAXED) != 0;
            snprintf(d->serial, sizeof d->serial, "UNKNOWN");
            kovra_hw_unmap(map, 4096);
        }
        kovra_hw_close(fd);
    }
    return found;
}

/* Value of `key` in `opts`: from after the key to the end, ',' or ';',
 * at most 127 characters. 1 when found. */
static int option_value(const char *opts, const char *key, char *out, size_t out_len)
{
    /* strstr takes the first match anywhere in the string, with no check for a key boundary. For
       "devid:2,format:float", p lands on "2,format:float", strcspn gives 1 and out becomes "2". */
    const char *p = strstr(opts, key);
    if (!p)
        return 0;
    p += strlen(key);
    size_t n = strcspn(p, ",;");
    if (n > 127)
        n = 127;
    /* With the caller's 128-byte buffer this cap and the 127 cap agree; the cap here is what
       protects a smaller buffer. */
    if (n >= out_len)
        n = out_len - 1;
    memcpy(out, p, n);
    out[n] = '\0';
    return 1;
}

/* A whole decimal number (surrounding blanks allowed) that fits a long. */
static int parse_number(const char *v, long *out)
{
    /* errno is cleared because strtol sets ERANGE only on overflow and never clears it. end == v
       means no digits were read. strtol skips leading blanks itself, and the loop below allows
       trailing ones, so " 3 " gives 3 while "3x" and "" are refused. */
    errno = 0;
    char *end = NULL;
    long n = strtol(v, &end, 10);
    if (end == v || errno == ERANGE)
        return 0;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return 0;
    *out = n;
    return 1;
}

/* Null options or cfg leave *cfg as it was and count as success. The options are copied into 256
   bytes, so anything past 255 characters is never seen. Changes go into a copy that is stored only
   after every check passes, so a refused option leaves *cfg untouched. */
int parse_value_from_string(const char *options, kovra_open_config *cfg)
{
    if (!options || !cfg)
        return KOVRA_OK;
    char buf[256];
    snprintf(buf, sizeof buf, "%s", options);
    kovra_open_config next = *cfg;
    char v[128];
    long n;
    int have_devid = 0;
    /* A board index is 0-7; anything else would, stored in a byte, name
     * some other board. */
    if (option_value(buf, "devid:", v, sizeof v)) {
        if (!parse_number(v, &n) || n < 0 || n >= (long)KOVRA_MAX_BOARDS) {
            _log_error("Invalid devid: \"%s\" (use 0-7)\n", v);
            return KOVRA_ERR_INVALID;
        }
        next.devid = (uint8_t)n;
        have_devid = 1;
    }
    if (option_value(buf, "format:", v, sizeof v))
        next.format = strcmp(v, "float") == 0 ? KOVRA_FORMAT_FLOAT : KOVRA_FORMAT_INT16;
    if (option_value(buf, "nsamples_recv_frame:", v, sizeof v)) {
        if (!parse_number(v, &n) || n < 0) {
            _log_error("Invalid nsamples_recv_frame: \"%s\"\n", v);
            return KOVRA_ERR_INVALID;
        }
        /* Values above the default are lowered to it, 0 is kept and negatives were refused above. */
        next.nsamples_recv_frame =
            (uint32_t)(n > KOVRA_DEFAULT_NSAMPLES_RECV_FRAME ? KOVRA_DEFAULT_NSAMPLES_RECV_FRAME : n);
    }
    /* The board index is logged only when the option named it, never for the default. */
    if (have_devid)
        _log_info("devid: %u\n", (unsigned)next.devid);
    *cfg = next;
    return KOVRA_OK;
}

kovra_device_descriptor *kovra_open_device(const char *options)
{
    /* The config lives on after this call: it is attached to the transport and freed with it in
       kovra_close_device. */
    kovra_device_descriptor *dev = calloc(1, sizeof *dev);
    kovra_transport *t = calloc(1, sizeof *t);
    kovra_open_config *cfg = calloc(1, sizeof *cfg);
    if (!dev || !t || !cfg) {
        free(dev);
        free(t);
        free(cfg);
        return NULL;
    }
    /* Defaults are set before parsing so that keys absent from the string keep them. */
    cfg->devid = 0;
    cfg->num_channels = 2;
    cfg->nsamples_recv_frame = KOVRA_DEFAULT_NSAMPLES_RECV_FRAME;
    cfg->format = KOVRA_FORMAT_INT16;
    if (parse_value_from_string(options, cfg) != KOVRA_OK) {
        free(cfg);
        free(t);
        free(dev);
        /* errno is written after the frees, so it is the last value the caller sees, and is EINVAL
           on this path only. */
        errno = EINVAL;
        return NULL;
    }
    t->config = cfg;
    if (__kovra_init_transport(t) != 0) {
        _log_error_out("Can not init interface.\n");
        free(cfg);
        free(t);
        free(dev);
        return NULL;
    }
    dev->id = cfg->devid;
    dev->num_channels = 2;
    dev->transport = t;
    /* These values are only cached: no command is sent here, so the getters return them until a
       setter succeeds. */
    dev->tx_lo_freq = dev->rx_lo_freq = 2690000000ull;
    dev->tx_sampling_freq = dev->rx_sampling_freq = 30720000u;
    dev->tx_rf_bandwidth = dev->rx_rf_bandwidth = 30720000u;
    _log_info("kovra(id: %d) 启动正常.\n", (int)cfg->devid);
    return dev;
}

/* A null handle gives KOVRA_ERR_INVALID here, whereas the setters and engine wrappers give
   KOVRA_ERR_NULL_DEVICE. */
int kovra_close_device(kovra_device_descriptor *dev)
{
    if (!dev)
        return KOVRA_ERR_INVALID;
    kovra_transport *t = dev->transport;
    if (t) {
        /* Workers still running would use the nodes and buffers freed below. */
        stop_tx_streaming(t);
        stop_rx_streaming(t);
        __kovra_deinit_transport(t);
        free(t->config);
        free(t);
    }
    free(dev);
    return 0;
}

/* The handle is ignored, so a null dev still gets 4000 and result 0. */
int kovra_get_model_version(kovra_device_descriptor *dev, int *version)
{
    (void)dev;
    if (version)
        *version = 4000;
    return 0;
}

kovra_transport *kovra_get_transport(kovra_device_descriptor *dev)
{
    return dev ? dev->transport : NULL;
}

/* The value is sent as its own bytes, sizeof(type) of them: 8 for the LO frequencies, 1 for the
   uint8_t switches. The cache field changes only when send_cmd_pcie returns 0, so a refused chip
   id or an unmapped window leaves the getter's value as it was. */
#define SETTER(name, cmd, type, field)                                                        \
    int name(kovra_device_descriptor *dev, uint8_t chip_id, type value)                       \
    {                                                                                         \
        if (!dev || !dev->transport)                                                          \
            return KOVRA_ERR_NULL_DEVICE;                                                                       \
        int r = send_cmd_pcie(dev->transport, chip_id, cmd, &value, (int)sizeof(type));       \
        if (r == 0)                                                                           \
            dev->field = value;                                                               \
        return r;                                                                             \
    }

/* These commands have no cache field and no getter; the command channel's result is returned
   unchanged. */
#define SETTER_NOCACHE(name, cmd, type)                                                       \
    int name(kovra_device_descriptor *dev, uint8_t chip_id, type value)                       \
    {                                                                                         \
        if (!dev || !dev->transport)                                                          \
            return KOVRA_ERR_NULL_DEVICE;                                                                       \
        return send_cmd_pcie(dev->transport, chip_id, cmd, &value, (int)sizeof(type));        \
    }

/* The second argument is the command number handed to send_cmd_pcie for that setting. */
SETTER(kovra_set_tx_lo_freq, 37, uint64_t, tx_lo_freq)
SETTER(kovra_set_rx_lo_freq, 30, uint64_t, rx_lo_freq)
SETTER(kovra_set_rx1_rf_gain, 32, uint32_t, rx1_rf_gain)
SETTER(kovra_set_rx2_rf_gain, 36, uint32_t, rx2_rf_gain)
SETTER(kovra_set_tx1_attenuation, 31, uint32_t, tx1_attenuation)
SETTER(kovra_set_tx2_attenuation, 35, uint32_t, tx2_attenuation)
SETTER(kovra_set_rx_sampling_freq, 27, uint32_t, rx_sampling_freq)
SETTER(kovra_set_tx_sampling_freq, 29, uint32_t, tx_sampling_freq)
SETTER(kovra_set_rx_rf_bandwidth, 28, uint32_t, rx_rf_bandwidth)
SETTER(kovra_set_tx_rf_bandwidth, 33, uint32_t, tx_rf_bandwidth)
SETTER(kovra_set_ref_clock, 20, uint32_t, ref_clock)
SETTER(kovra_set_duplex_select, 24, uint32_t, duplex_select)
SETTER(kovra_enable_timestamp, 26, uint8_t, timestamp_enabled)
SETTER(kovra_set_hwbuf_depth, 34, uint32_t, hwbuf_depth)
SETTER_NOCACHE(kovra_set_pps_select, 21, uint32_t)
SETTER_NOCACHE(kovra_set_auxdac1, 22, uint32_t)
SETTER_NOCACHE(kovra_set_rx_ant_enable, 23, uint8_t)
SETTER_NOCACHE(kovra_set_trxsw_fpga_enable, 25, uint8_t)

#define GETTER(name, type, field)                                                             \
    int name(kovra_device_descriptor *dev, type *out)                                         \
    {                                                                                         \
        if (!dev || !out)                                                                     \
            return KOVRA_ERR_INVALID;                                                                       \
        *out = dev->field;                                                                    \
        return 0;                                                                             \
    }

GETTER(kovra_get_tx_lo_freq, uint64_t, tx_lo_freq)
GETTER(kovra_get_rx_lo_freq, uint64_t, rx_lo_freq)
GETTER(kovra_get_rx1_rf_gain, uint32_t, rx1_rf_gain)
GETTER(kovra_get_rx2_rf_gain, uint32_t, rx2_rf_gain)
GETTER(kovra_get_tx1_attenuation, uint32_t, tx1_attenuation)
GETTER(kovra_get_tx2_attenuation, uint32_t, tx2_attenuation)
GETTER(kovra_get_rx_sampling_freq, uint32_t, rx_sampling_freq)
GETTER(kovra_get_rx_rf_bandwidth, uint32_t, rx_rf_bandwidth)
GETTER(kovra_get_tx_rf_bandwidth, uint32_t, tx_rf_bandwidth)

int kovra_get_tx_sampling_freq(kovra_device_descriptor *dev, uint8_t chip_id, uint32_t *hz)
{
    (void)chip_id;
    /* Unlike the setter, a null handle here gives KOVRA_ERR_INVALID, and chip_id plays no part in
       the result. */
    if (!dev || !hz)
        return KOVRA_ERR_INVALID;
    *hz = dev->tx_sampling_freq;
    return 0;
}

/* Only the handle is checked here; samples, mask and buffers are checked by send_data_pcie, and
   time and flags are passed through unused. */
int kovra_write_samples_multiport(kovra_device_descriptor *dev, void *const bufs[8], int samples,
                                  uint32_t mask, uint64_t unused_time, int unused_flags)
{
    if (!dev || !dev->transport)
        return KOVRA_ERR_NULL_DEVICE;
    return send_data_pcie(dev->transport, bufs, samples, mask, unused_time, unused_flags);
}

/* As with writing, only the handle is checked here, and recv_data_pcie decides the result and sets
   *size. */
int kovra_read_samples_multiport(kovra_device_descriptor *dev, void *const bufs[8],
                                 uint32_t samples, uint32_t mask, size_t *size)
{
    if (!dev || !dev->transport)
        return KOVRA_ERR_NULL_DEVICE;
    return recv_data_pcie(dev->transport, bufs, samples, mask, size);
}

/* The wrapper only rejects a null handle or transport; every other result, including
   already-running and stop-while-stopped, comes from the engine function. */
#define ENGINE_WRAPPER(name, fn)                                                              \
    int name(kovra_device_descriptor *dev)                                                    \
    {                                                                                         \
        if (!dev || !dev->transport)                                                          \
            return KOVRA_ERR_NULL_DEVICE;                                                                       \
        return fn(dev->transport);                                                            \
    }

ENGINE_WRAPPER(kovra_start_tx_streaming, start_tx_streaming)
ENGINE_WRAPPER(kovra_stop_tx_streaming, stop_tx_streaming)
ENGINE_WRAPPER(kovra_start_rx_streaming, start_rx_streaming)
ENGINE_WRAPPER(kovra_stop_rx_streaming, stop_rx_streaming)
ENGINE_WRAPPER(kovra_flush_tx, flush_tx)
