/* The one way the library's units say something: every message passes the
 * level set by kovra_set_log_level and goes to the program's handler, or to
 * stdout/stderr as it always has. */
#ifndef KOVRA_LOG_H
#define KOVRA_LOG_H

#include "kovra_api.h"

/* Formats one message (printf rules, ending in "\n" like the line it
 * prints) at `level`; `to_stderr` picks the standard stream used when no
 * handler is set. Any thread. */
void _kovra_log(int level, int to_stderr, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

#define _log_info(...) _kovra_log(KOVRA_LOG_INFO, 0, __VA_ARGS__)
#define _log_error(...) _kovra_log(KOVRA_LOG_ERROR, 1, __VA_ARGS__)
/* Failures the library has always reported on stdout: they stay there for
 * scripts reading it, yet count as errors for the level and the handler. */
#define _log_error_out(...) _kovra_log(KOVRA_LOG_ERROR, 0, __VA_ARGS__)

#endif
