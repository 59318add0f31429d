#pragma once
// Capture of one full transmit-length record from the card-to-host node:
// 800 reads of 2,400,000 bytes (1,920,000,000 bytes) appended to a file.

#include <cstdint>

// Opens the receive node "/dev/xdma0_c2h_0" on its first call and keeps it
// open for later calls (savesubframe_release closes it). Appends what each
// read delivered, short or not, to `ofname`.
// 0; -5 after an underflow or a short write to the file; -22 when the node
// or the file cannot be opened; -12 when the buffer cannot be allocated; or
// the negative result of a failed read.
int savesubframe(const char* ofname, uint64_t addr);

// Closes the receive node kept open by savesubframe.
void savesubframe_release();

// Whether savesubframe has run since the last release.
bool savesubframe_device_open();
