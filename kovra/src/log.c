#include "log.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <stdatomic.h>

static _Atomic int log_level = KOVRA_LOG_INFO;

/* Read as a pair: a message must never reach one program's handler with
 * another's user pointer. */
static pthread_mutex_t handler_mutex = PTHREAD_MUTEX_INITIALIZER;
static kovra_log_handler log_handler;
static void *log_user;

void kovra_set_log_level(int level)
{
    if (level < KOVRA_LOG_SILENT)
        level = KOVRA_LOG_SILENT;
    if (level > KOVRA_LOG_INFO)
        level = KOVRA_LOG_INFO;
    atomic_store(&log_level, level);
}

int kovra_get_log_level(void)
{
    return atomic_load(&log_level);
}

void kovra_set_log_handler(kovra_log_handler handler, void *user)
{
    pthread_mutex_lock(&handler_mutex);
    log_handler = handler;
    log_user = user;
    pthread_mutex_unlock(&handler_mutex);
}

void _kovra_log(int level, int to_stderr, const char *fmt, ...)
{
    if (level > atomic_load(&log_level) || level <= KOVRA_LOG_SILENT)
        return;
    pthread_mutex_lock(&handler_mutex);
    const kovra_log_handler handler = log_handler;
    void *const user = log_user;
    pthread_mutex_unlock(&handler_mutex);

    va_list args;
    if (!handler) {
        va_start(args, fmt);
        vfprintf(to_stderr ? stderr : stdout, fmt, args);
        va_end(args);
        return;
    }

    /* Most messages are one short line; a longer one gets a buffer of its
     * own, and one that cannot get it is cut rather than lost. */
    char local[512];
    char *text = local;
    va_start(args, fmt);
    const int n = vsnprintf(local, sizeof local, fmt, args);
    va_end(args);
    if (n < 0)
        return;
    if ((size_t)n >= sizeof local) {
        char *big = malloc((size_t)n + 1);
        if (big) {
            va_start(args, fmt);
            vsnprintf(big, (size_t)n + 1, fmt, args);
            va_end(args);
            text = big;
        }
    }
    size_t len = strlen(text);
    if (len > 0 && text[len - 1] == '\n')
        text[len - 1] = '\0';
    handler(level, text, user);
    if (text != local)
        free(text);
}
