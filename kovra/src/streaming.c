/*
 * Runs the device side of streaming. Each direction has a worker thread that moves data between
 * its ring and a device node, and a flow-control thread that polls a register gating the worker.
 * The transmit worker reads payloads from tx_ring into prebuilt frames and writes them in batches.
 * The receive worker reads raw batches from the node into rx_ring, directly when the space lies in
 * one piece. start_direction creates a fresh ring, then flow control, then the worker.
 * stop_direction clears the run flag, shuts the ring, signals the worker until it reports done,
 * then stops flow control. The first failure per direction is recorded and shuts the ring so
 * waiting callers return.
 */
#include "streaming.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "frame.h"
#include "hw_access.h"
#include "log.h"

#define TX_BATCH_BYTES ((size_t)KOVRA_TX_MAX_BATCH * KOVRA_FRAME_SIZE)
#define RX_BATCH_BYTES ((size_t)KOVRA_RX_MAX_BATCH * KOVRA_FRAME_SIZE)
/* How often a stop repeats its wake-up signal while the worker is still
 * inside a device call. */
#define STOP_WAKE_PERIOD_US 2000

static int run_flag(const atomic_int *f)
{
    return atomic_load_explicit(f, memory_order_relaxed);
}

static void set_run_flag(atomic_int *f, int v)
{
    atomic_store_explicit(f, v, memory_order_relaxed);
}

static int link_window_ok(const kovra_transport *t)
{
    /* (void *)-1 is mmap's failure value, so it is treated like a missing mapping. */
    return t->link && t->link->map_base && (void *)t->link->map_base != (void *)-1;
}

/* The result a stream reports for a device call that failed with `err`. */
static int device_failure(int err)
{
    /* ENODEV, ENXIO and ENOENT mean the device or its node is gone. Any other errno becomes a
       generic I/O failure. */
    return err == ENODEV || err == ENXIO || err == ENOENT ? KOVRA_ERR_NO_DEVICE : KOVRA_ERR_IO;
}

/*
 * A running direction that can no longer move data records why (the first
 * cause wins) and shuts its ring down, so a caller waiting in a stream call
 * is released and learns it there instead of waiting for ever.
 */
static void fail_direction(const char *tag, atomic_int *error, spsc_ringbuf *ring, int code,
                           const char *why)
{
    /* The compare-and-swap from zero lets only the first failure store its code, log it and shut
       the ring. Later calls return at once. */
    int none = 0;
    if (!atomic_compare_exchange_strong(error, &none, code))
        return;
    _log_error("%s Stream failed: %s (%s).\n", tag, why, kovra_strerror(code));
    spsc_ringbuf_shutdown(ring);
}

static void fail_tx(kovra_transport *t, int code, const char *why)
{
    fail_direction("[TX]", &t->tx_error, t->tx_ring, code, why);
}

static void fail_rx(kovra_transport *t, int code, const char *why)
{
    fail_direction("[RX]", &t->rx_error, t->rx_ring, code, why);
}

static void *flow_control_loop(kovra_transport *t, const char *tag, uint32_t reg,
                               atomic_int *allow, atomic_int *running, const char *node_path,
                               void (*fail)(kovra_transport *, int, const char *))
{
    /* Without a mapped register window the gate is left open and no node check runs. */
    if (!link_window_ok(t)) {
        _log_error("%s map_base invalid, flow control disabled.\n", tag);
        atomic_store(allow, 1);
        return NULL;
    }
    _log_info("%s Flow control thread started (poll=%d us).\n", tag, KOVRA_FC_POLL_US);
    unsigned polls = 0;
    while (run_flag(running)) {
        /* Bit 0 of the flow-control register opens or closes the gate that the worker waits on. */
        atomic_store(allow, (int)(_reg_read(t->link, reg) & 1u));
        /* A board that goes away takes its nodes with it, while a worker
         * blocked in a device call may never hear of it. */
        if (++polls % KOVRA_NODE_CHECK_POLLS == 0 && node_path[0] &&
            kovra_hw_path_exists(node_path) != 0)
            fail(t, KOVRA_ERR_NO_DEVICE, "device node vanished");
        usleep(KOVRA_FC_POLL_US);
    }
    _log_info("%s Flow control thread exited.\n", tag);
    return NULL;
}

void *fc_tx_thread_func(void *arg)
{
    kovra_transport *t = arg;
    return flow_control_loop(t, "[FC-TX]", KOVRA_REG_TX_FLOWCTRL, &t->tx_allow, &t->fc_tx_running,
                             t->link->h2c_path, fail_tx);
}

void *fc_rx_thread_func(void *arg)
{
    kovra_transport *t = arg;
    return flow_control_loop(t, "[FC-RX]", KOVRA_REG_RX_FLOWCTRL, &t->rx_allow, &t->fc_rx_running,
                             t->link->c2h_path, fail_rx);
}

/* Waits for the gate to open; 0 when open, -1 when the direction stops. */
static int wait_gate(atomic_int *allow, const atomic_int *running)
{
    /* The run flag is consulted only while the gate is closed, so an open gate returns 0 even
       during a stop. */
    while (atomic_load(allow) == 0) {
        if (!run_flag(running))
            return -1;
        usleep(KOVRA_GATE_WAIT_US);
    }
    return 0;
}

void *tx_worker_thread_func(void *arg)
{
    kovra_transport *t = arg;
    uint8_t *batch = NULL;
    if (posix_memalign((void **)&batch, 4096, TX_BATCH_BYTES) != 0) {
        _log_error("[TX Worker] Failed to allocate batch buffer (%zu bytes)\n", TX_BATCH_BYTES);
        fail_tx(t, KOVRA_ERR_NO_MEMORY, "no batch buffer");
        atomic_store(&t->tx_worker_done, 1);
        return NULL;
    }
    /* Every frame slot is built once from the template, including the codebook if one was set. The
       loop below overwrites only the payload rows, so the rest of each frame is reused. */
    for (int f = 0; f < KOVRA_TX_MAX_BATCH; ++f)
        _init_frame_template(batch + (size_t)f * KOVRA_FRAME_SIZE,
                             t->codebook_valid ? t->codebook : NULL);
    _log_info("[TX Worker] Started (BATCH mode). max_batch=%d, batch_buf=%zu bytes, payload=%zu bytes/frame\n",
              KOVRA_TX_MAX_BATCH, TX_BATCH_BYTES, (size_t)KOVRA_PAYLOAD_SIZE);

    while (run_flag(&t->tx_running)) {
        /* k counts whole payloads already in the ring, capped at the batch size. With fewer than
           two, a blocking read_exact waits for one payload, so an idle stream still sends single
           frames. With two or more, each read finds its bytes already present. */
        uint64_t k = spsc_ringbuf_available(t->tx_ring) / KOVRA_PAYLOAD_SIZE;
        if (k > KOVRA_TX_MAX_BATCH)
            k = KOVRA_TX_MAX_BATCH;
        if (k < 2) {
            int r = spsc_ringbuf_read_exact(t->tx_ring, _frame_row(batch, 0), KOVRA_PAYLOAD_SIZE);
            /* 0 or a short count means the ring was shut down mid-payload. The partial payload is
               dropped and the worker exits. */
            if (r <= 0)
                break;
            if ((size_t)r < KOVRA_PAYLOAD_SIZE) {
                _log_info("[TX Worker] Incomplete payload (%d/%zu), discarding.\n", r,
                          (size_t)KOVRA_PAYLOAD_SIZE);
                break;
            }
            k = 1;
        } else {
            uint64_t done = 0;
            for (; done < k; ++done) {
                int r = spsc_ringbuf_read_exact(t->tx_ring, _frame_row(batch + done * KOVRA_FRAME_SIZE, 0),
                                                KOVRA_PAYLOAD_SIZE);
                if (r < (int)KOVRA_PAYLOAD_SIZE)
                    break;
            }
            k = done;
            if (k == 0)
                break;
        }
        /* The gate is checked after gathering, so frames in hand are held rather than dropped
           while flow control blocks. */
        if (wait_gate(&t->tx_allow, &t->tx_running) != 0)
            break;
        if (_pwrite_all(t->link->h2c_fd, batch, (size_t)k * KOVRA_FRAME_SIZE, 0) != 0) {
            /* A write cut short after a stop is the stop's own wake-up. */
            if (run_flag(&t->tx_running)) {
                /* errno is copied before logging so that device_failure sees the write's own
                   error. */
                int err = errno;
                _log_error("[TX Worker] pwrite failed: %s\n", strerror(err));
                fail_tx(t, device_failure(err), "device write failed");
            }
            break;
        }
    }
    free(batch);
    _log_info("[TX Worker] Exited.\n");
    atomic_store(&t->tx_worker_done, 1);
    return NULL;
}

void *rx_worker_thread_func(void *arg)
{
    kovra_transport *t = arg;
    uint8_t *buf = NULL;
    if (posix_memalign((void **)&buf, 4096, RX_BATCH_BYTES) != 0) {
        _log_error("[RX Worker] Failed to allocate batch buffer (%zu bytes)\n", RX_BATCH_BYTES);
        fail_rx(t, KOVRA_ERR_NO_MEMORY, "no batch buffer");
        atomic_store(&t->rx_worker_done, 1);
        return NULL;
    }
    _log_info("[RX Worker] Started (BATCH mode). max_batch=%d, buf=%zu bytes (raw -> ringbuf)\n",
              KOVRA_RX_MAX_BATCH, RX_BATCH_BYTES);
    while (run_flag(&t->rx_running) && !atomic_load(&t->rx_error)) {
        if (wait_gate(&t->rx_allow, &t->rx_running) != 0)
            break;
        /* Read straight into the ring when a whole request fits there in
         * one piece; near the ring's end go through the batch buffer. The
         * request size stays the same either way, since a node that is a
         * plain file hands out its content from the start on every read. */
        uint8_t *dst;
        /* reserve gives the contiguous room from head to the ring end. When head sits less than a
           batch from the end but total free space still holds a batch, the read goes to buf and
           spsc_ringbuf_write wraps it. Otherwise the worker sleeps 50 us and retries. */
        size_t room = spsc_ringbuf_reserve(t->rx_ring, &dst);
        int direct = room >= RX_BATCH_BYTES;
        if (!direct && spsc_ringbuf_free_space(t->rx_ring) >= RX_BATCH_BYTES)
            dst = buf;
        else if (!direct) {
            if (spsc_ringbuf_is_shutdown(t->rx_ring))
                break;
            usleep(50);
            continue;
        }
        ssize_t r = kovra_hw_pread(t->link->c2h_fd, dst, RX_BATCH_BYTES, 0);
        if (r < 0) {
            int err = errno;
            /* An interrupted read, such as one ended by the stop's SIGUSR1, simply loops. The loop
               head then sees the cleared run flag. */
            if (err == EINTR)
                continue;
            _log_error("[RX Worker] pread failed: %s\n", strerror(err));
            if (run_flag(&t->rx_running))
                fail_rx(t, device_failure(err), "device read failed");
            break;
        }
        if (r == 0) {
            /* Nothing more will come from this node: the board is gone. */
            if (run_flag(&t->rx_running))
                fail_rx(t, KOVRA_ERR_NO_DEVICE, "device read returned end of data");
            break;
        }
        /* A direct read is published with commit for exactly the byte count returned. */
        if (direct)
            spsc_ringbuf_commit(t->rx_ring, (size_t)r);
        else if (spsc_ringbuf_write(t->rx_ring, buf, (size_t)r) <= 0)
            break;
    }
    free(buf);
    _log_info("[RX Worker] Exited.\n");
    atomic_store(&t->rx_worker_done, 1);
    return NULL;
}

/* Holds pointers to one direction's transport fields, so start and stop are written once for both.
   tx_dir and rx_dir fill it. */
typedef struct direction {
    const char *tag;
    spsc_ringbuf **ring;
    pthread_t *worker;
    pthread_t *fc;
    atomic_int *running;
    atomic_int *fc_running;
    atomic_int *worker_done;
    atomic_int *allow;
    atomic_int *error;
    void *(*worker_fn)(void *);
    void *(*fc_fn)(void *);
    const char *fc_name;
} direction;

static direction tx_dir(kovra_transport *t)
{
    direction d = {"[TX]", &t->tx_ring, &t->tx_worker, &t->fc_tx_thread, &t->tx_running,
                   &t->fc_tx_running, &t->tx_worker_done, &t->tx_allow, &t->tx_error, tx_worker_thread_func,
                   fc_tx_thread_func, "fc_tx"};
    return d;
}

static direction rx_dir(kovra_transport *t)
{
    direction d = {"[RX]", &t->rx_ring, &t->rx_worker, &t->fc_rx_thread, &t->rx_running,
                   &t->fc_rx_running, &t->rx_worker_done, &t->rx_allow, &t->rx_error, rx_worker_thread_func,
                   fc_rx_thread_func, "fc_rx"};
    return d;
}

static int start_direction(kovra_transport *t, direction d)
{
    if (!t || !t->link)
        return KOVRA_ERR_INVALID;
    if (run_flag(d.running)) {
        _log_error("%s Streaming already started.\n", d.tag);
        return KOVRA_ERR_ALREADY;
    }
    /* The stop wakes workers with SIGUSR1; without the handler the signal
     * would end the process. */
    _install_sigusr1_handler();
    /* Any ring from a previous run is freed and replaced, so a restart begins empty. The stream
       layer copies a frame it still holds in the ring out before stopping. */
    spsc_ringbuf_destroy(*d.ring);
    *d.ring = spsc_ringbuf_create(KOVRA_RING_CAPACITY);
    if (!*d.ring) {
        _log_error("%s Failed to create ring buffer.\n", d.tag);
        return KOVRA_ERR_NO_MEMORY;
    }
    /* The error is cleared and the gate opened before any thread starts. The first register poll
       then sets the real gate state. */
    atomic_store(d.error, 0);
    atomic_exchange(d.allow, 1);
    set_run_flag(d.fc_running, 1);
    /* Flow control starts first, so a failing worker creation can still stop and join it.
       pthread_create's positive error code is returned negated. */
    int err = pthread_create(d.fc, NULL, d.fc_fn, t);
    if (err != 0) {
        _log_error("%s %s pthread_create failed: %s\n", d.tag, d.fc_name, strerror(err));
        spsc_ringbuf_destroy(*d.ring);
        *d.ring = NULL;
        set_run_flag(d.fc_running, 0);
        return -err;
    }
    /* worker_done is cleared before the worker exists, so wake_and_join cannot see a stale 1 from
       the previous run. */
    atomic_store(d.worker_done, 0);
    set_run_flag(d.running, 1);
    err = pthread_create(d.worker, NULL, d.worker_fn, t);
    if (err != 0) {
        _log_error("%s pthread_create failed: %s\n", d.tag, strerror(err));
        set_run_flag(d.running, 0);
        set_run_flag(d.fc_running, 0);
        pthread_join(*d.fc, NULL);
        spsc_ringbuf_destroy(*d.ring);
        *d.ring = NULL;
        return -err;
    }
    _log_info("%s Streaming started.\n", d.tag);
    return 0;
}

/*
 * A worker may sit in a device read or write that only a signal ends; one
 * signal can be lost when it lands just before the call is entered, so the
 * wake-up is repeated until the worker reports that it has left.
 */
static void wake_and_join(pthread_t th, atomic_int *done)
{
    while (!atomic_load(done)) {
        pthread_kill(th, SIGUSR1);
        usleep(STOP_WAKE_PERIOD_US);
    }
    pthread_join(th, NULL);
}

static int stop_direction(kovra_transport *t, direction d)
{
    if (!t)
        return KOVRA_ERR_INVALID;
    /* Stopping a direction that is not running returns 0, so repeated stops do nothing. */
    if (!run_flag(d.running))
        return 0;
    /* Clearing running and shutting the ring release the worker from gate and ring waits. The
       signal then breaks any device call, and flow control is stopped only after the worker has
       been joined. */
    set_run_flag(d.running, 0);
    spsc_ringbuf_shutdown(*d.ring);
    wake_and_join(*d.worker, d.worker_done);
    set_run_flag(d.fc_running, 0);
    pthread_join(*d.fc, NULL);
    _log_info("%s Streaming stopped.\n", d.tag);
    return 0;
}

int start_tx_streaming(kovra_transport *t)
{
    return t ? start_direction(t, tx_dir(t)) : -22;
}

int start_rx_streaming(kovra_transport *t)
{
    return t ? start_direction(t, rx_dir(t)) : -22;
}

int stop_tx_streaming(kovra_transport *t)
{
    return t ? stop_direction(t, tx_dir(t)) : -22;
}

int stop_rx_streaming(kovra_transport *t)
{
    return t ? stop_direction(t, rx_dir(t)) : -22;
}

int flush_tx(kovra_transport *t)
{
    if (!t || !t->link)
        return KOVRA_ERR_INVALID;
    if (!t->tx_ring)
        return 0;
    /* The ring has one consumer: while the worker runs, it is the worker. */
    if (run_flag(&t->tx_running))
        return KOVRA_ERR_ALREADY;
    /* Sends what remains after the worker has stopped, one frame-sized write per read. Each block
       is zeroed first, so 100 residual bytes go out as 100 data bytes followed by KOVRA_FRAME_SIZE
       - 100 zeros. No frame template is applied here. */
    uint64_t residue = spsc_ringbuf_available(t->tx_ring);
    if (residue == 0) {
        _log_info("[TX Flush] No residual data.\n");
        return 0;
    }
    _log_info("[TX Flush] Flushing %zu residual bytes...\n", (size_t)residue);
    uint8_t *block = NULL;
    if (posix_memalign((void **)&block, 4096, KOVRA_FRAME_SIZE) != 0) {
        _log_error("[TX Flush] Failed to allocate frame buffer\n");
        return KOVRA_ERR_NO_MEMORY;
    }
    while (residue > 0) {
        memset(block, 0, KOVRA_FRAME_SIZE);
        size_t want = residue < KOVRA_FRAME_SIZE ? (size_t)residue : KOVRA_FRAME_SIZE;
        int r = spsc_ringbuf_read(t->tx_ring, block, want);
        /* A shut-down ring still returns its held bytes. 0 ends the loop once it is empty. */
        if (r <= 0)
            break;
        if (_pwrite_all(t->link->h2c_fd, block, KOVRA_FRAME_SIZE, 0) != 0) {
            _log_error_out("[TX Flush] pwrite failed: %s\n", strerror(errno));
            free(block);
            return KOVRA_ERR_IO;
        }
        _log_info("[TX Flush] Sent padded frame (%d valid + %zu padding bytes)\n", r,
                  (size_t)KOVRA_FRAME_SIZE - (size_t)r);
        residue -= (uint64_t)r;
    }
    free(block);
    _log_info("[TX Flush] Complete.\n");
    return 0;
}

void kovra_set_tx_codebook(kovra_transport *t, const uint8_t *codebook, size_t len)
{
    if (!t || !codebook)
        return;
    /* Longer input is cut to KOVRA_CODEBOOK_SIZE, and shorter input is zero-padded. The transmit
       worker copies the codebook into its frames only when it starts, so a change takes effect at
       the next start. */
    size_t n = len < KOVRA_CODEBOOK_SIZE ? len : KOVRA_CODEBOOK_SIZE;
    memcpy(t->codebook, codebook, n);
    if (n < KOVRA_CODEBOOK_SIZE)
        memset(t->codebook + n, 0, KOVRA_CODEBOOK_SIZE - n);
    t->codebook_valid = 1;
    _log_info("[TX] Codebook set (%zu bytes).\n", n);
}
