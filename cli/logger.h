#pragma once
// Levelled console log of zelt-cli: one coloured, time-stamped line per
// message on standard output, optionally copied without colours to a file.
//
// One process-wide instance; each line is written whole under a mutex, so
// several threads may log.

#include <chrono>
#include <fstream>
#include <iosfwd>
#include <mutex>
#include <string>

namespace zelt_cli {

class Logger {
public:
    enum Level { DEBUG = 0, INFO = 1, WARN = 2, ERROR = 3 };

    static Logger& instance();

    // Sets the minimum level; a non-empty `file` is opened for appending.
    // Returns false when that file cannot be opened (the console log goes on).
    static bool init(const std::string& file, Level level);

    static void debug(const std::string& text) { instance().log(DEBUG, text); }
    static void info(const std::string& text) { instance().log(INFO, text); }
    static void warn(const std::string& text) { instance().log(WARN, text); }
    static void error(const std::string& text) { instance().log(ERROR, text); }

    void log(Level level, const std::string& text);

    // "YYYY-MM-DD HH:MM:SS.mmm" in local time.
    static std::string timestamp(std::chrono::system_clock::time_point when);
    static const char* label(Level level);
    static const char* colour(Level level);

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    Logger() = default;

    std::mutex mutex_;
    Level min_level_ = INFO;
    std::ofstream file_;
};

}  // namespace zelt_cli
