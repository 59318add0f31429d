#pragma once
// Chunked, positioned reads and writes between a descriptor and a buffer,
// and the time arithmetic of the transfer tools.

#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <sys/types.h>

// Largest single read or write the XDMA driver takes.
constexpr uint64_t RW_MAX_SIZE = 0x7ffff000;

// Move `size` bytes between `fd` and `buffer` in chunks of at most
// RW_MAX_SIZE, at file offset `base` (an offset of 0 means "where the
// descriptor stands", so pipes work). `name` names the file in messages.
// A short chunk stops the transfer with an underflow line on standard error.
// The bytes moved, or -5 when a seek, read or write fails or the transfer
// is abandoned (abandon_transfers).
ssize_t read_to_buffer(const char* name, int fd, char* buffer, uint64_t size, uint64_t base);
ssize_t write_from_buffer(const char* name, int fd, const char* buffer, uint64_t size, uint64_t base);

// Giving up on transfers a board does not answer (the window closing while
// a file send waits on a card that takes nothing). After
// abandon_transfers(true), a read or write that interrupt_transfer breaks
// into, or that is about to begin, ends the transfer with an
// "abandoned" line on standard error instead of waiting on;
// abandon_transfers(false) lets transfers run again. Any thread.
void abandon_transfers(bool abandon);
// Breaks into a read or write of a transfer blocked on `thread` (a signal
// with a handler that does nothing); a thread that is not inside one is
// left alone, so none of its other calls is broken into. A signal that
// arrives just before the call blocks is lost, so a caller repeats it until
// the transfer has returned.
void interrupt_transfer(pthread_t thread);

// 0 when the nanoseconds lie within 0 to 999999999, else -1.
int timespec_check(const struct timespec* t);

// end := end - start, nanoseconds normalised into 0 to 999999999. An invalid
// value is reported on standard error and leaves `end` unchanged.
void timespec_sub(struct timespec* end, const struct timespec* start);
