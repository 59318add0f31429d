/*
 * Maps a library result code to a fixed message string. Any zero or positive value reads as
 * success. A negative code that is not matched below gets the unknown-error text.
 */
#include "kovra_api.h"

const char *kovra_strerror(int result)
{
    if (result >= 0)
        return "success";
    switch (result) {
    case KOVRA_ERR_NOT_ACTIVE:
        return "stream not active";
    case KOVRA_ERR_IO:
        return "device input/output failure";
    case KOVRA_ERR_NOT_OPEN:
        return "device node not open";
    case -11: /* pthread_create's EAGAIN, passed on by a start */
        return "out of resources for a thread";
    case KOVRA_ERR_NO_MEMORY:
        return "out of memory";
    case KOVRA_ERR_NULL_DEVICE:
        return "null device";
    case KOVRA_ERR_NO_DEVICE:
        return "device node missing or gone";
    case KOVRA_ERR_INVALID:
        return "invalid argument";
    case KOVRA_ERR_ALREADY:
        return "already running";
    default:
        return "unknown error";
    }
}
