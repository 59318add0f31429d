/*
 * Opens and stats XDMA nodes by the real path that xdma_node_path gives for a node name. A
 * negative result from it becomes errno, and the call returns -1 as open and stat would.
 */
#include "node_open.h"

#include "xdma_node_path.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>

namespace {

bool resolve(const char* node, char (&path)[PATH_MAX])
{
    const int n = xdma_node_path(node, path, sizeof path);
    if (n < 0) {
        errno = -n;
        return false;
    }
    return true;
}

}  // namespace

int open_xdma_node(const char* node, int flags)
{
    char path[PATH_MAX];
    if (!resolve(node, path))
        return -1;
    // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    return open(path, flags | O_CLOEXEC);
}

int stat_xdma_node(const char* node, struct stat* st)
{
    char path[PATH_MAX];
    if (!resolve(node, path))
        return -1;
    return stat(path, st);
}
