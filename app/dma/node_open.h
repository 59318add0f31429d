#pragma once
// Every node the DMA tools touch is reached here, so that ZELT_XDMA_DIR
// redirects all of them to a simulated board at once.

#include <sys/stat.h>
#include <sys/types.h>

// Like open(2) on the node's real path: a descriptor, or -1 with errno set
// (ENAMETOOLONG when the redirected path does not fit).
int open_xdma_node(const char* node, int flags);

// Like stat(2) on the node's real path: 0, or -1 with errno set.
int stat_xdma_node(const char* node, struct stat* st);
