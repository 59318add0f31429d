/*
 * Implements the one process-wide logger: instance() builds it on first use, init() sets its
 * threshold and optional file, and log() filters, stamps and writes each line. init() and log()
 * lock the same mutex, so the file is never swapped under a line being written. A line below the
 * threshold is dropped before the clock is read.
 */
#include "logger.h"

#include <cstdio>
#include <ctime>
#include <iostream>

namespace zelt_cli {

namespace {
// Written right after the head, so only the stamp and label are coloured and the message keeps the
// terminal's own colour.
const char k_reset[] = "\x1b[0m";
}

Logger& Logger::instance()
{
    // A function-local static is built once, on the first call, even when several threads make
    // that call at the same time.
    static Logger logger;
    return logger;
}

bool Logger::init(const std::string& file, Level level)
{
    Logger& self = instance();
    std::lock_guard<std::mutex> lock(self.mutex_);
    self.min_level_ = level;
    // Closing first means a later init with an empty name stops the file copy.
    if (self.file_.is_open())
        self.file_.close();
    if (file.empty())
        return true;
    self.file_.open(file, std::ios::out | std::ios::app);
    return self.file_.is_open();
}

const char* Logger::label(Level level)
{
    switch (level) {
    case DEBUG: return "DEBUG";
    case INFO: return "INFO";
    case WARN: return "WARN";
    case ERROR: return "ERROR";
    }
    // Reached only for a value outside the four enumerators, such as an integer cast to Level.
    return "INFO";
}

const char* Logger::colour(Level level)
{
    switch (level) {
    case DEBUG: return "\x1b[36m";
    case INFO: return "\x1b[32m";
    case WARN: return "\x1b[33m";
    case ERROR: return "\x1b[31m";
    }
    return "";
}

std::string Logger::timestamp(std::chrono::system_clock::time_point when)
{
    // Seconds and milliseconds both come from one floor, so the milliseconds
    // always belong to the printed second.
    using namespace std::chrono;
    const auto whole = floor<seconds>(when);
    // For example 12:00:05.0427 floors to 12:00:05, and the remainder of 42.7 ms truncates to 42.
    const long ms = static_cast<long>(duration_cast<milliseconds>(when - whole).count());
    const std::time_t secs = system_clock::to_time_t(whole);
    std::tm local{};
    // localtime_r fills the caller's struct rather than a shared buffer, so threads stamping at
    // once do not overwrite each other.
    localtime_r(&secs, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    char full[48];
    // %03ld pads 42 to "042" and 5 to "005".
    std::snprintf(full, sizeof full, "%s.%03ld", text, ms);
    return full;
}

void Logger::log(Level level, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Levels compare as their numbers, so the default INFO threshold (1) drops DEBUG (0).
    if (level < min_level_)
        return;
    const std::string stamp = timestamp(std::chrono::system_clock::now());
    const std::string head = "[" + stamp + "] [" + label(level) + "] ";
    std::cout << colour(level) << head << k_reset << text << '\n' << std::flush;
    // The file copy reuses the head without the colour codes.
    if (file_.is_open())
        file_ << head << text << '\n' << std::flush;
}

}  // namespace zelt_cli
