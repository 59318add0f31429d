// The library's messages: unchanged on stdout/stderr by default, filtered by
// the level, and handed to a program's handler from whichever thread speaks.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kovra_api.h"
#include "spsc_ringbuf.h"
#include "test_support.h"

namespace {

// One captured log call: its level, its text copied into a string, and the id of the thread that
// made the call, so tests can tell messages from streaming threads apart from the test thread's
// own.
struct Message {
    int level;
    std::string text;
    std::thread::id thread;
};

// Receives messages from any thread; the mutex guards the vector because worker threads may append
// while the test thread reads it.
struct Collector {
    std::mutex mutex;
    std::vector<Message> messages;

    // Matches the handler signature given to kovra_set_log_handler; `user` is the Collector
    // registered with it, and the text is copied at once so nothing refers to `msg` after the
    // call.
    static void handle(int level, const char* msg, void* user)
    {
        auto* self = static_cast<Collector*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->messages.push_back({level, msg, std::this_thread::get_id()});
    }
    // Returns a copy taken under the lock, so callers can iterate it while other threads keep
    // appending.
    std::vector<Message> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    // True if any message so far contains `part` anywhere in its text.
    bool has(const std::string& part)
    {
        for (const Message& m : snapshot())
            if (m.text.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// Every test leaves the library as a program finds it.
class KovraLog : public ::testing::Test {
protected:
    // Resets both the handler and the level, so a failed test cannot leave a handler pointing at a
    // destroyed Collector or a changed level for the next test.
    void TearDown() override
    {
        kovra_set_log_handler(nullptr, nullptr);
        kovra_set_log_level(KOVRA_LOG_INFO);
    }
};

// One progress message (a ring's creation and destruction) and one error
// (an option string refused).
void speak_info_and_error()
{
    spsc_ringbuf* ring = spsc_ringbuf_create(4096);
    // ASSERT_NE in a void helper returns only from this helper, not from the calling test.
    ASSERT_NE(ring, nullptr);
    spsc_ringbuf_destroy(ring);
    // Device id 9 is outside 0-7, so opening fails and exactly one error message is logged.
    EXPECT_EQ(kovra_open_device("devid:9"), nullptr);
}

TEST_F(KovraLog, ByDefaultProgressGoesToStdoutAndErrorsToStderrAsBefore)
{
    EXPECT_EQ(kovra_get_log_level(), KOVRA_LOG_INFO);
    std::string err;
    // stderr is captured inside the stdout capture, so one call's two streams are recorded
    // separately.
    const std::string out = kt::capture_stdout([&] { err = kt::capture_stderr(speak_info_and_error); });
    EXPECT_NE(out.find("[SPSC] Created: capacity="), std::string::npos) << out;
    EXPECT_NE(out.find("[SPSC] Destroyed.\n"), std::string::npos) << out;
    // Exact equality: the refused option is the only thing written to stderr.
    EXPECT_EQ(err, "Invalid devid: \"9\" (use 0-7)\n");
}

TEST_F(KovraLog, TheLevelDecidesWhatIsSaid)
{
    struct Case {
        int level;
        bool info;
        bool error;
    } cases[] = {
        {KOVRA_LOG_SILENT, false, false},
        {KOVRA_LOG_ERROR, false, true},
        {KOVRA_LOG_INFO, true, true},
        {-5, false, false},  // clamped to silent
        {42, true, true},    // clamped to everything
    };
    // Each level is checked twice, once through the standard streams and once through a handler,
    // and both must agree.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        kovra_set_log_level(c.level);
        // Through the standard streams and through a handler alike.
        std::string err;
        const std::string out = kt::capture_stdout([&] { err = kt::capture_stderr(speak_info_and_error); });
        EXPECT_EQ(out.find("[SPSC]") != std::string::npos, c.info) << out;
        EXPECT_EQ(err.find("Invalid devid") != std::string::npos, c.error) << err;

        Collector collector;
        kovra_set_log_handler(&Collector::handle, &collector);
        speak_info_and_error();
        // The handler is removed before `collector` goes out of scope at the end of this loop
        // pass.
        kovra_set_log_handler(nullptr, nullptr);
        EXPECT_EQ(collector.has("[SPSC] Created"), c.info);
        EXPECT_EQ(collector.has("Invalid devid"), c.error);
    }
}

TEST_F(KovraLog, AHandlerTakesEveryMessageWithItsLevelAndUserPointerAndTheTerminalStaysClean)
{
    Collector collector;
    kovra_set_log_handler(&Collector::handle, &collector);
    std::string err;
    const std::string out = kt::capture_stdout([&] { err = kt::capture_stderr(speak_info_and_error); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");

    const std::vector<Message> got = collector.snapshot();
    // Three messages in call order: ring created, ring destroyed, device refused.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].level, KOVRA_LOG_INFO);
    EXPECT_EQ(got[0].text.rfind("[SPSC] Created: capacity=", 0), 0u) << got[0].text;
    EXPECT_EQ(got[1].level, KOVRA_LOG_INFO);
    EXPECT_EQ(got[1].text, "[SPSC] Destroyed.");  // the line without its newline
    EXPECT_EQ(got[2].level, KOVRA_LOG_ERROR);
    EXPECT_EQ(got[2].text, "Invalid devid: \"9\" (use 0-7)");

    // NULL gives the terminal back.
    kovra_set_log_handler(nullptr, nullptr);
    const std::string back = kt::capture_stdout([] {
        spsc_ringbuf* ring = spsc_ringbuf_create(4096);
        spsc_ringbuf_destroy(ring);
    });
    EXPECT_NE(back.find("[SPSC] Destroyed."), std::string::npos);
    // Still three: once the handler is cleared, nothing more reaches the collector.
    EXPECT_EQ(collector.snapshot().size(), 3u);
}

TEST_F(KovraLog, MessagesOfTheStreamingThreadsReachTheHandler)
{
    kt::TempDir dir;
    kt::make_plain_board(dir.path());  // an empty receive node: the worker meets end of data
    kt::NodeDirScope scope(dir.path());
    Collector collector;
    kovra_set_log_handler(&Collector::handle, &collector);

    std::string err;
    const std::string out = kt::capture_stdout([&] {
        err = kt::capture_stderr([&] {
            kovra_device_descriptor* dev = kovra_open_device("devid:0");
            ASSERT_NE(dev, nullptr);
            kovra_stream* rx = kovra_setup_stream(dev, KOVRA_RX, "CS16", nullptr, 8);
            ASSERT_NE(rx, nullptr);
            ASSERT_EQ(kovra_activate_stream(dev, rx), 0);
            // The worker exits on its own thread, so the test polls instead of checking once.
            EXPECT_TRUE(kt::eventually([&] { return collector.has("[RX Worker] Exited."); }));
            kovra_deactivate_stream(dev, rx);
            kovra_close_stream(dev, rx);
            kovra_close_device(dev);
        });
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");

    const std::thread::id self = std::this_thread::get_id();
    bool fromWorker = false, workerError = false;
    for (const Message& m : collector.snapshot()) {
        // rfind with position 0 is a starts-with test on the message text.
        if (m.thread != self && m.text.rfind("[RX Worker]", 0) == 0)
            fromWorker = true;
        if (m.thread != self && m.level == KOVRA_LOG_ERROR)
            workerError = true;
    }
    EXPECT_TRUE(fromWorker);
    // The worker thread must have logged at error level, not only progress.
    EXPECT_TRUE(workerError);  // end of data is a failure of the direction
    EXPECT_TRUE(collector.has("Init: PCIe Interface Initialized Successfully."));
}

TEST_F(KovraLog, AMessageLongerThanALineArrivesWhole)
{
    kt::TempDir dir;
    kt::make_plain_board(dir.path());
    kt::NodeDirScope scope(dir.path());
    Collector collector;
    kovra_set_log_handler(&Collector::handle, &collector);
    kovra_device_descriptor* dev = kovra_open_device("devid:0");
    ASSERT_NE(dev, nullptr);
    const std::string format(700, 'x');  // beyond any line the library formats on its stack
    EXPECT_EQ(kovra_setup_stream(dev, KOVRA_RX, format.c_str(), nullptr, 1), nullptr);
    kovra_close_device(dev);
    // The whole 700-character format must appear in one message, not cut off.
    EXPECT_TRUE(collector.has("[Stream] Unsupported format: " + format + " (use CS16 or CF32)"));
}

}  // namespace
