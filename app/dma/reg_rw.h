#pragma once
// Register tool: 32-bit reads and writes of the board's registers through a
// mapped page of an XDMA user or control node. Addresses are text parsed with
// base detection ("0x300" hexadecimal, "0300" octal, "768" decimal).
//
// read_reg keeps one page of "/dev/xdma0_user" mapped between calls; that
// mapping is process-wide state, so every function here belongs to one
// thread (the GUI thread in varnex).

#include <cstdint>

// Opens "/dev/xdma0_user" and maps its first page for read_reg, unless that
// is already done. 0, or minus errno (the descriptor is closed again when the
// mapping fails).
int init_mmap();

// The 32-bit word at `address` within the mapped page (the address wraps
// within the page and is taken down to a word boundary); maps on first use
// and keeps the mapping. -1 when the mapping cannot be set up, which a
// register holding 0xffffffff also reads as: call init_mmap first to tell
// the two apart.
int read_reg(const char* address);

// Opens "/dev/xdma0_user", maps the page holding `address`, stores `value`,
// unmaps and closes; every call anew. Prints the opened, mapped-at and write
// lines. 0; 1 when mapping fails; minus errno when the node cannot be opened.
int write_reg(const char* address, uint32_t value);

// Releases read_reg's mapping and descriptor. The result of close(), or -1
// when no descriptor was open.
int cleanup_mmap();

// Drops read_reg's mapping when the node behind it has gone or was replaced
// (board removed, driver reloaded, simulator restarted): a mapping of the old
// node would go on showing its last values. 1 when it dropped it, else 0.
int revalidate_mmap();

// Command-line form: argv = program, node, address[, type[, data]]. With
// four arguments or fewer reads the word silently, with five writes the data
// (always 32 bits; the type is ignored). Fewer than three arguments print
// the usage text on standard error and give 1. Otherwise 0; 1 when mapping
// fails; minus errno when the node cannot be opened.
int reg_rw(int argc, const char* const argv[]);
