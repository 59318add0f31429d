/*
 * Runs many captures on worker threads and gathers one CSV. Each worker takes file indexes from an
 * atomic counter, runs them through its own Pipeline and stores the rows, status and messages in
 * that index's Slot under a mutex. The main thread waits on a condition variable for slot 0, then
 * 1, and so on, writing each as soon as it is ready, so output order follows input order however
 * the jobs finish. A resumed run first reads the existing CSV, drops the files it already lists,
 * and appends.
 */
#include "batch_run.h"

#include "capture_run.h"
#include "inputs.h"
#include "detection_csv.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A resumed run accepts an existing CSV only when its first line equals this header exactly.
const std::string kHeader = std::string("file,") + kDetectionCsvHeader;

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text)
{
    // For example a"b,c becomes "a""b,c": the field is wrapped in quotes and each inner quote
    // doubled.
    if (text.find_first_of(",\"\n\r") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The first field of a CSV line, unquoted.
std::string firstField(const std::string& line)
{
    // An unquoted field ends at the first comma; a quoted one has doubled quotes undone and ends
    // at its closing quote, reversing csvField so resumed names match the inputs.
    if (line.empty() || line[0] != '"')
        return line.substr(0, line.find(','));
    std::string field;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                break;
            }
        } else {
            field += line[i];
        }
    }
    return field;
}

std::string rowsFor(const std::string& file, const std::vector<Detection>& detections)
{
    const std::string name = csvField(file);
    // A file with no detections still gets one row with empty detection columns, so a resumed run
    // sees it as done; otherwise each detection line is prefixed with the file name.
    if (detections.empty())
        return name + ",,,,,,\n";
    std::ostringstream csv;
    writeDetectionCsv(csv, detections, false);
    std::istringstream lines(csv.str());
    std::string rows;
    for (std::string line; std::getline(lines, line);)
        rows += name + "," + line + "\n";
    return rows;
}

struct Slot {
    // Set by a worker and read by the main thread, always under the mutex.
    bool done = false;
    int status = 0;
    std::string rows, error, warnings;
};

class Progress {
public:
    // Shown only when standard error is a terminal, at most once every 200 ms except for the final
    // call; for example 50 of 200 files after 10 s show 5.0 files/s and 30 s left.
    Progress(std::size_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1), start_(clock::now()) {}
    void update(std::size_t done, bool last)
    {
        if (!shown_)
            return;
        const auto now = clock::now();
        if (!last && now - lastShown_ < std::chrono::milliseconds(200))
            return;
        lastShown_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? done / seconds : 0.0;
        const double left = rate > 0 ? (total_ - done) / rate : 0.0;
        std::fprintf(stderr, "\rzelt-rd: %zu of %zu files, %.1f files/s, %.0f s left   %s", done, total_, rate,
                     left, last ? "\n" : "");
        std::fflush(stderr);
    }

private:
    using clock = std::chrono::steady_clock;
    std::size_t total_;
    bool shown_;
    clock::time_point start_, lastShown_;
};

}  // namespace

int runBatch(const RdOptions& options, const RangeDopplerReferences& refs)
{
    std::string error;
    std::vector<std::string> files = expandInputs(options.inputs, FileOrder::Name, error);
    if (!error.empty()) {
        std::cerr << "zelt-rd: " << error << std::endl;
        return 2;
    }

    // A resumed run keeps what the CSV holds and appends the rest.
    std::set<std::string> listed;
    bool appending = false;
    // A missing or empty CSV starts afresh with a header; a first line other than the header exits
    // 2 before the file is opened for writing.
    if (options.resume) {
        std::ifstream earlier(options.detections);
        std::string line;
        if (earlier && std::getline(earlier, line)) {
            if (line != kHeader) {
                std::cerr << "zelt-rd: " << options.detections << ": not a detections CSV of zelt-rd to resume"
                          << std::endl;
                return 2;
            }
            appending = true;
            while (std::getline(earlier, line))
                if (!line.empty())
                    listed.insert(firstField(line));
        }
    }
    files.erase(std::remove_if(files.begin(), files.end(), [&](const std::string& f) { return listed.count(f) > 0; }),
                files.end());

    std::ofstream file;
    std::ostream* out = &std::cout;
    if (options.detections != "-") {
        // Appending keeps the rows already there; otherwise any earlier content is cut away.
        file.open(options.detections, appending ? std::ios::app : std::ios::trunc);
        if (!file) {
            std::cerr << "zelt-rd: " << options.detections << ": cannot write" << std::endl;
            return 1;
        }
        out = &file;
    }
    if (!appending)
        *out << kHeader << '\n';

    // hardware_concurrency may return 0, hence at least one core. Jobs never exceed the file
    // count, but stay at least one when there are no files; for example 16 cores and 3 files give
    // 3 jobs.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t jobs =
        std::min<std::size_t>(options.jobs > 0 ? static_cast<std::size_t>(options.jobs) : cores, std::max<std::size_t>(files.size(), 1));
    std::vector<Slot> results(files.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failedToStart{false};

    // Each worker owns its Pipeline and CaptureRun and reuses them for every file it takes. If the
    // Pipeline cannot be built, the worker still takes indexes and marks them status 1 without a
    // message, so the main loop never waits on a slot nobody fills.
    auto work = [&] {
        std::unique_ptr<Pipeline> pipeline;
        CaptureRun run;
        try {
            pipeline = std::make_unique<Pipeline>(options.cfar);
        } catch (const std::exception& e) {
            failedToStart = true;
            std::lock_guard<std::mutex> lock(mutex);
            std::cerr << "zelt-rd: processing failed: " << e.what() << std::endl;
        }
        // The atomic post-increment hands each index to exactly one worker; a worker stops once
        // the counter passes the last file.
        for (std::size_t i; (i = next++) < files.size();) {
            Slot result;
            if (pipeline) {
                try {
                    runCapture(files[i], refs, options, *pipeline, run);
                    result.status = run.status;
                    result.error = run.error;
                    result.warnings = run.warnings;
                    if (run.status == 0)
                        result.rows = rowsFor(files[i], run.frame.detections);
                } catch (const std::exception& e) {
                    result.status = 1;
                    result.error = files[i] + ": processing failed: " + e.what();
                }
            } else {
                result.status = 1;
            }
            result.done = true;
            {
                std::lock_guard<std::mutex> lock(mutex);
                results[i] = std::move(result);
            }
            // Only the main thread waits on this condition, so waking one waiter is enough.
            finished.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t j = 0; j < jobs; ++j)
        workers.emplace_back(work);

    // Rows go out in input order as soon as every earlier file is done, so a
    // stopped run leaves a CSV that --resume continues from.
    Progress progress(files.size());
    int status = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Slot slot;
        {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&] { return results[i].done; });
            slot = std::move(results[i]);
        }
        std::cerr << slot.warnings;
        if (slot.status != 0) {
            if (!slot.error.empty())
                std::cerr << "zelt-rd: " << slot.error << std::endl;
            // The largest status wins, so a bad input (2) outranks a processing failure (1).
            status = std::max(status, slot.status);
        }
        *out << slot.rows;
        // Flushing after each file means a stopped run leaves only complete rows of a prefix of
        // the inputs, which --resume continues from.
        out->flush();
        progress.update(i + 1, i + 1 == files.size());
    }
    for (std::thread& t : workers)
        t.join();
    // The stream's error state is checked once, after all rows and the joins.
    if (!*out) {
        std::cerr << "zelt-rd: " << options.detections << ": cannot write" << std::endl;
        return 1;
    }
    if (failedToStart)
        return 1;
    return status;
}
