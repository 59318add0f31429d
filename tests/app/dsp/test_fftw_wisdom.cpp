// Saved FFTW wisdom: where it lives, that a bad file never stops the chain
// from being built or changes its results, and that a saved file lets the
// next run plan the whole chain from wisdom alone.
#include "fftw_resources.h"
#include "fftw_wisdom.h"
#include "range_doppler.h"
#include "waveform.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fftw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using cf = std::complex<float>;

// Sets an environment variable for the scope, restoring the old value.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvScope()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(FftwWisdomPath, FollowsTheCacheDirectoryOfTheUser)
{
    const struct {
        const char* xdg;
        const char* home;
        const char* expected;
    } rows[] = {
        {"/tmp/c", "/home/u", "/tmp/c/zelt/fftwf-wisdom"},
        {nullptr, "/home/u", "/home/u/.cache/zelt/fftwf-wisdom"},
        {"relative/c", "/home/u", "/home/u/.cache/zelt/fftwf-wisdom"},  // relative values are ignored
        {"", "/home/u", "/home/u/.cache/zelt/fftwf-wisdom"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const auto& row : rows) {
        EnvScope xdg("XDG_CACHE_HOME", row.xdg);
        EnvScope home("HOME", row.home);
        EXPECT_EQ(fftwfWisdomPath(), row.expected)
            << (row.xdg ? row.xdg : "(unset)") << " / " << (row.home ? row.home : "(unset)");
    }
}

void forgetWisdom()
{
    std::lock_guard<std::mutex> lock(fftwfPlannerMutex());
    fftwf_forget_wisdom();
}

// The strongest cell of a scene with one moving target, and the chain's
// synchronisation index.
struct Peak {
    int range = -1, doppler = -1, sync = -1;
};

Peak strongestCellOfTargetScene(RangeDopplerProcessor& processor)
{
    const std::vector<cf> train = standardLfmPulseTrain();
    const RangeDopplerReferences refs = prepareRangeDopplerReferences(train);
    // Range bin 37, 937.5 Hz: Doppler row 128 + 937.5 * 256 / 7500 = 160.
    std::vector<cf> x = train;
    const double perPulse = 2 * M_PI * 937.5 * 4096 / 30.72e6;
    for (std::size_t i = 37; i < x.size(); ++i)
        x[i] += 0.5f * train[i - 37] * std::polar(1.0f, float(perPulse * int((i - 37) / 4096)));
    const RDResult r = processor.process(x, refs);
    Peak p;
    double best = -1e300;
    for (int c = 0; c < r.rdMap.size(); ++c)
        for (int k = 0; k < r.rdMap[c].size(); ++k)
            if (r.rdMap[c][k] > best) {
                best = r.rdMap[c][k];
                p.range = c;
                p.doppler = k;
            }
    p.sync = processor.lastSyncIndex();
    return p;
}

class FftwWisdomFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cache_.isValid());
        forgetWisdom();
    }
    void TearDown() override { forgetWisdom(); }

    std::string file() const { return fftwfWisdomPath(); }
    void writeFile(const std::string& text) const
    {
        mkdir((cache_.path().toStdString() + "/zelt").c_str(), 0700);
        std::ofstream(file(), std::ios::binary) << text;
    }
    std::string readFile() const
    {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    QTemporaryDir cache_;
    EnvScope xdg_{"XDG_CACHE_HOME", cache_.path().toLocal8Bit().constData()};
};

// Missing, empty, corrupt or truncated wisdom, or a directory where the file
// should be: the chain is built all the same and finds its target.
TEST_F(FftwWisdomFile, BadFileNeitherStopsConstructionNorChangesResults)
{
    // A real wisdom file, for its truncated copy.
    { RangeDopplerProcessor first; }
    const std::string good = readFile();
    ASSERT_EQ(good.rfind("(fftw-3", 0), 0u) << "the chain's wisdom was saved: " << good.substr(0, 40);

    const struct {
        const char* name;
        std::string text;
        bool directory;
    } rows[] = {
        {"missing", "", false},
        {"empty", "", false},
        {"corrupt", "this is not wisdom\n\x01\x02\xff", false},
        {"truncated", good.substr(0, good.size() / 2), false},
        {"other build", "(fftw-3.3.10 fftwf_wisdom #x0 #x0 #x0 #x0\n  (fftwf_dft_nop_register 0 #x1040 #x1040 #x0 #x1 #x2 #x3 #x4)\n)\n", false},
        {"a directory", "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        forgetWisdom();
        std::remove(file().c_str());
        rmdir(file().c_str());
        if (row.directory) {
            mkdir((cache_.path().toStdString() + "/zelt").c_str(), 0700);
            mkdir(file().c_str(), 0700);
        } else if (std::string(row.name) != "missing") {
            writeFile(row.text);
        }

        std::unique_ptr<RangeDopplerProcessor> processor;
        ASSERT_NO_THROW(processor = std::make_unique<RangeDopplerProcessor>());
        const Peak p = strongestCellOfTargetScene(*processor);
        EXPECT_EQ(p.sync, 0);
        EXPECT_EQ(p.range, 37);
        EXPECT_EQ(p.doppler, 160);
        if (!row.directory) {
            EXPECT_EQ(readFile().rfind("(fftw-3", 0), 0u) << "a bad file is replaced by good wisdom";
        }
    }
    rmdir(file().c_str());
}

// Something that is not a file where the wisdom file should be (a named
// pipe nobody writes to, say) neither holds up the chain's construction nor
// is replaced by it.
TEST_F(FftwWisdomFile, PipeWhereTheFileShouldBeIsNotWaitedForNorReplaced)
{
    mkdir((cache_.path().toStdString() + "/zelt").c_str(), 0700);
    ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);

    std::promise<Peak> done;
    std::future<Peak> result = done.get_future();
    std::thread worker([&] {
        EXPECT_FALSE(fftwfImportSavedWisdom());
        RangeDopplerProcessor processor;
        EXPECT_FALSE(fftwfSaveWisdom());
        done.set_value(strongestCellOfTargetScene(processor));
    });
    // A generous bound for the sanitizer build on a loaded machine; the
    // reader is woken by a writer coming and going, so a failure ends too.
    const bool finished = result.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    EXPECT_TRUE(finished) << "a reader waits on the pipe";
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int fd = open(file().c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
    }
    worker.join();
    const Peak p = result.get();
    EXPECT_EQ(p.range, 37);
    EXPECT_EQ(p.doppler, 160);

    struct stat st;
    ASSERT_EQ(lstat(file().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is left where it was";
    std::remove(file().c_str());
}

// After one construction the saved file alone lets FFTW make every plan of
// the chain without measuring (FFTW_WISDOM_ONLY fails where wisdom is missing).
TEST_F(FftwWisdomFile, SavedWisdomCoversTheChainForTheNextRun)
{
    EXPECT_FALSE(fftwfImportSavedWisdom()) << "nothing saved yet";
    { RangeDopplerProcessor first; }
    forgetWisdom();  // as a fresh process
    ASSERT_TRUE(fftwfImportSavedWisdom());

    FftwfBuffer a(4096 * 2), b(4096 * 2);
    ASSERT_TRUE(a && b);
    std::lock_guard<std::mutex> lock(fftwfPlannerMutex());
    fftwfEnsureThreadsLocked();
    const int previousThreads = fftwf_planner_nthreads();
    fftwf_plan_with_nthreads(1);
    const unsigned flags = FFTW_MEASURE | FFTW_WISDOM_ONLY;
    int n4096 = 4096, n128 = 128, n256 = 256;
    fftwf_plan plans[] = {
        fftwf_plan_dft_1d(n4096, a.get(), b.get(), FFTW_FORWARD, flags),
        fftwf_plan_dft_1d(n4096, b.get(), a.get(), FFTW_BACKWARD, flags),
        fftwf_plan_many_dft(1, &n128, 256, a.get(), nullptr, 1, 128, b.get(), nullptr, 1, 128, FFTW_FORWARD, flags),
        fftwf_plan_many_dft(1, &n256, 128, a.get(), nullptr, 1, 256, b.get(), nullptr, 1, 256, FFTW_FORWARD, flags),
    };
    fftwf_plan_with_nthreads(previousThreads);
    for (fftwf_plan p : plans) {
        EXPECT_NE(p, nullptr);
        if (p)
            fftwf_destroy_plan(p);
    }
}

// An unwritable cache costs only the saving.
TEST_F(FftwWisdomFile, CacheThatCannotBeWrittenIsNoError)
{
    const std::string blocker = cache_.path().toStdString() + "/zelt";
    std::ofstream(blocker) << "a file where the directory should be";
    std::unique_ptr<RangeDopplerProcessor> processor;
    ASSERT_NO_THROW(processor = std::make_unique<RangeDopplerProcessor>());
    EXPECT_FALSE(fftwfSaveWisdom());
    EXPECT_EQ(strongestCellOfTargetScene(*processor).range, 37);
}

}  // namespace
