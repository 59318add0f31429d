/*
 * Turns a system-clock instant into local-time text stamps and builds capture file names from a
 * stamp and an index. millisecondStamp reuses secondsStamp on the instant truncated to whole
 * seconds, and the three name builders share the "data_<stamp>_idx<i>" stem.
 */
#include "batch_stamp.h"

#include <cstdio>
#include <ctime>

std::string secondsStamp(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local {};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
    return text;
}

std::string millisecondStamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    // For an instant before the epoch the remainder is negative, e.g. -250, and the snprintf below
    // adds 1000 to bring it into 0..999.
    const long long millis = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
    // The seconds are cut from the same instant, so a stamp taken at
    // 16:43:45.999 never reads 16:43:46_999.
    char text[8];
    std::snprintf(text, sizeof text, "_%03lld", millis < 0 ? millis + 1000 : millis);
    return secondsStamp(time_point_cast<seconds>(when)) + text;
}

std::string captureFileName(const std::string& fileStamp, int index)
{
    return "data_" + fileStamp + "_idx" + std::to_string(index) + ".bin";
}

std::string channelCaptureFileName(const std::string& fileStamp, int index, int channel)
{
    return "data_" + fileStamp + "_idx" + std::to_string(index) + "_ch" + std::to_string(channel) + ".bin";
}

std::string blockCollectionName(const std::string& fileStamp, int index)
{
    return "data_" + fileStamp + "_idx" + std::to_string(index) + ".sigmf-collection";
}
