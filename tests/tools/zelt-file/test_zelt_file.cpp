// Runs the zelt-file program on small files and checks its results byte for
// byte against the library it calls.

#include "channel_extract.h"
#include "sigmf_meta.h"
#include "sigmf_schema.h"
#include "dividers.h"
#include "sample_file.h"
#include "tx_package.h"
#include "word_codec.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using cf = std::complex<float>;
using Bytes = std::vector<unsigned char>;

// Result of one run of the tool: status holds the exit code, or -1 when the shell did not exit
// normally (for example, killed by a signal), and out and err hold everything the run wrote to
// stdout and stderr.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Reads the whole file as bytes. A missing or unreadable file gives an empty vector, not an error,
// so callers that need the file to exist check for emptiness themselves.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any existing file. Write failures are not reported here; a later readFile comparison is
// what would show them.
void writeFile(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Exposes a vector's in-memory bytes so sample and word vectors can be compared with the tool's
// output files. Such a match holds only if the file stores the values in the host's own layout.
template <typename T>
Bytes bytesOf(const std::vector<T>& v)
{
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    return Bytes(p, p + v.size() * sizeof(T));
}

// Each test gets a fresh temporary folder. run starts the tool with -C pointing at it, so relative
// names in arguments resolve there. inDir does the same for library calls that write into the
// working directory.
class ZeltFile : public ::testing::Test {
protected:
    // Without a valid temporary folder every path built from it would be meaningless, so the test
    // stops at once.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string dir() const { return dir_.path().toStdString(); }
    std::string path(const std::string& name) const { return dir() + "/" + name; }

    // The program path and folder are single-quoted, but args goes in unquoted so a test can pass
    // several words and options. For example, "pack s.bin -o p.bin" becomes 'tool' -C 'dir' pack
    // s.bin -o p.bin with both streams redirected.
    Outcome run(const std::string& args) const
    {
        // The capture files live inside the temporary folder and are overwritten by each run.
        const std::string out = path("stdout.txt"), err = path("stderr.txt");
        const std::string cmd = std::string("'") + ZELT_FILE_PATH + "' -C '" + dir() + "' " + args +
                                " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(cmd.c_str());
        Outcome r;
        // WEXITSTATUS is meaningful only after WIFEXITED.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        const Bytes o = readFile(out), e = readFile(err);
        r.out.assign(o.begin(), o.end());
        r.err.assign(e.begin(), e.end());
        return r;
    }

    // Eight channels of `instants` samples, interleaved per instant as the
    // pack command reads them; also returned per channel.
    std::vector<std::vector<cf>> writeEightChannelFile(const std::string& name, std::size_t instants)
    {
        // Values come from sin and cos, so they stay within [-1, 1]. That keeps them in range of
        // the 32767 scaling checked later. For k = 1, c = 0 the sample is (sin 0.01, cos 0.003),
        // about (0.0099998, 0.9999955).
        std::vector<std::vector<cf>> channels(8, std::vector<cf>(instants));
        std::vector<float> raw;
        // Instants form the outer loop and channels the inner, so the file reads I0 Q0 … I7 Q7 for
        // instant 0, then instant 1. That is 8 channels × 2 floats × 4 bytes = 64 bytes per
        // instant.
        for (std::size_t k = 0; k < instants; ++k)
            for (std::size_t c = 0; c < 8; ++c) {
                const cf s(std::sin(0.01f * float(k) * float(c + 1)), std::cos(0.003f * float(k) + float(c)));
                channels[c][k] = s;
                raw.push_back(s.real());
                raw.push_back(s.imag());
            }
        writeFile(path(name), bytesOf(raw));
        return channels;
    }

    // Runs a library call with the temporary folder as working directory.
    template <typename F>
    void inDir(F&& f)
    {
        // Remembers the working directory so it can be restored. getcwd returns null for paths
        // longer than the buffer, which fails the assertion before any chdir happens.
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        // chdir changes the directory of the whole test process, so the library's relative file
        // names land in the temporary folder.
        ASSERT_EQ(::chdir(dir().c_str()), 0);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // An ASSERT inside f returns only from f, so the directory is still restored below. The
        // library's console messages are captured and discarded so they stay out of the test
        // output.
        f();
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(::chdir(here), 0);
    }

    // QTemporaryDir removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(ZeltFile, PackDivideAndChannelGiveEachChannelBack)
{
    // 2 × 4096 + 100 instants give two whole 4096-instant blocks. The 100 left over are not part
    // of any block, which is why only 8192 instants per channel come back below.
    const auto channels = writeEightChannelFile("s.bin", 2 * 4096 + 100);
    ASSERT_EQ(run("pack s.bin -o p.bin").status, 0);
    // The tool ran with no options, so this equality also pins its defaults to this marker word,
    // block length and channel count.
    const auto words = pack_data(channels, 0x606060FEu, 4096, 8);
    EXPECT_EQ(readFile(path("p.bin")), bytesOf(words));

    const Outcome div = run("divide p.bin -o r.bin");
    ASSERT_EQ(div.status, 0) << div.err;
    EXPECT_NE(div.out.find("2 blocks"), std::string::npos) << div.out;
    // Each block is 4096 instants × 8 channels × 4 bytes, one 32-bit word per sample, giving
    // 131072 bytes. Two blocks give 262144.
    EXPECT_EQ(readFile(path("r.bin")).size(), 2u * 131072u);

    for (int c : {0, 5, 7}) {
        ASSERT_EQ(run("channel r.bin -c " + std::to_string(c) + " -o ch.bin").status, 0);
        const Bytes ch = readFile(path("ch.bin"));
        // 8192 instants × one 4-byte word for the chosen channel.
        ASSERT_EQ(ch.size(), 8192u * 4u);
        // Checking every 97th instant covers the whole range of both blocks without comparing all
        // 8192.
        for (std::size_t k = 0; k < 8192; k += 97) {
            const std::uint32_t w = std::uint32_t(ch[4 * k]) | std::uint32_t(ch[4 * k + 1]) << 8 |
                                    std::uint32_t(ch[4 * k + 2]) << 16 | std::uint32_t(ch[4 * k + 3]) << 24;
            const float i = float(std::int16_t(w & 0xFFFF)) / 32767.0f;
            const float q = float(std::int16_t(w >> 16)) / 32767.0f;
            EXPECT_NEAR(i, channels[c][k].real(), 1.0f / 32767.0f) << c << " " << k;
            EXPECT_NEAR(q, channels[c][k].imag(), 1.0f / 32767.0f) << c << " " << k;
        }
    }
}

TEST_F(ZeltFile, DivideThenChannelMatchTheLibraryByteForByte)
{
    // Each marker is 32 bytes, all zero except byte 24. Four markers precede every 131072-byte
    // block.
    Bytes zero(32, 0);
    zero[24] = 0xFE;
    Bytes stream(40, 0x11);  // off the grid: only the 1-byte step finds what follows
    // Three blocks whose payload depends on b, so blocks taken in the wrong order or from the
    // wrong offset would change the bytes.
    for (int b = 0; b < 3; ++b) {
        for (int m = 0; m < 4; ++m)
            stream.insert(stream.end(), zero.begin(), zero.end());
        for (int i = 0; i < 131072; ++i)
            stream.push_back(static_cast<unsigned char>((i * 13 + b) % 251));
    }
    writeFile(path("rec.bin"), stream);

    // Uses the zero marker with a one-byte search step, as the library's divider does, so the two
    // can be compared on a stream whose markers are off the 32-byte grid.
    ASSERT_EQ(run("divide rec.bin --marker zero --step 1 -o tool.bin").status, 0);
    // The library is run from work on ../rec.bin. Its numbered parts are then expected in testData
    // beside work, so both folders must exist first.
    ASSERT_EQ(::mkdir(path("testData").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(path("work").c_str(), 0755), 0);
    std::string lib;
    inDir([&] {
        ASSERT_EQ(::chdir("work"), 0);
        extract_data("../rec.bin");
        ASSERT_EQ(::chdir(".."), 0);
    });
    // Concatenating output_0 to output_2 in number order gives the library's whole result, which
    // the tool produces as a single file.
    for (int n = 0; n < 3; ++n) {
        const Bytes part = readFile(path("testData/output_" + std::to_string(n) + ".bin"));
        lib.append(part.begin(), part.end());
    }
    const Bytes tool = readFile(path("tool.bin"));
    ASSERT_EQ(tool.size(), 3u * 131072u);
    EXPECT_EQ(std::string(tool.begin(), tool.end()), lib);

    ASSERT_EQ(run("channel tool.bin -c 6 -o tool_ch.bin").status, 0);
    // The library call is given only the name Result_0.bin. The test places the tool's output
    // under Result_Div_r, where the call is expected to find it.
    ASSERT_EQ(::mkdir(path("Result_Div_r").c_str(), 0755), 0);
    writeFile(path("Result_Div_r/Result_0.bin"), tool);
    inDir([] { extract_channel("Result_0.bin", "lib_ch.bin", 6); });
    EXPECT_EQ(readFile(path("tool_ch.bin")), readFile(path("lib_ch.bin")));
}

TEST_F(ZeltFile, DivideFolderMatchesTheFolderDivider)
{
    ASSERT_EQ(::mkdir(path("rec").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(path("work").c_str(), 0755), 0);
    Bytes zero(32, 0);
    zero[24] = 0xFE;
    // Files are created in the order 3, 1, 20. Number order gives 1, 3, 20, while name order would
    // give 1, 20, 3. So tool[131072] == 3 below tells the two orderings apart.
    for (int n : {3, 1, 20}) {
        Bytes s;
        for (int m = 0; m < 4; ++m)
            s.insert(s.end(), zero.begin(), zero.end());
        s.insert(s.end(), 131072, static_cast<unsigned char>(n));
        writeFile(path("rec/data_" + std::to_string(n) + "_x.bin"), s);
    }
    ASSERT_EQ(run("divide-folder rec --marker zero -o all.bin").status, 0);
    inDir([] {
        ASSERT_EQ(::chdir("work"), 0);
        extract_data_from_folder("../rec");
        ASSERT_EQ(::chdir(".."), 0);
    });
    const Bytes tool = readFile(path("all.bin"));
    EXPECT_EQ(tool.size(), 3u * 131072u);
    // The library's folder divider writes its single result to Result_Div/Result.bin at the
    // folder's top level.
    EXPECT_EQ(tool, readFile(path("Result_Div/Result.bin")));
    EXPECT_EQ(tool[0], 1);
    EXPECT_EQ(tool[131072], 3);
}

TEST_F(ZeltFile, MergeConcatenatesInNumberOrder)
{
    ASSERT_EQ(::mkdir(path("parts").c_str(), 0755), 0);
    // Name order would put output_10 before output_9. The expected 9, 9, 10, 10, 10 therefore
    // shows that parts are ordered by number.
    writeFile(path("parts/output_10.bin"), Bytes(3, 10));
    writeFile(path("parts/output_9.bin"), Bytes(2, 9));
    const Outcome r = run("merge parts -o m.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(path("m.bin")), (Bytes{9, 9, 10, 10, 10}));
}

TEST_F(ZeltFile, TxPackageMatchesTheLibrary)
{
    // Holds 5000 samples, but the tool packages only the first 4096 by default, which is why the
    // library is given a 4096-sample prefix.
    std::vector<cf> tx(5000);
    for (std::size_t i = 0; i < tx.size(); ++i)
        tx[i] = cf(float(i % 50) / 50.0f, -float(i % 7) / 7.0f);
    ASSERT_TRUE(writeSampleFile(path("tx_buff.dat"), tx));
    const Outcome r = run("txpkg tx_buff.dat --channels 4 --frames 2 -o pkg.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<cf> first(tx.begin(), tx.begin() + 4096);
    EXPECT_EQ(readFile(path("pkg.bin")), bytesOf(generate_tx_package(first, 4096, 4, 2)));

    const Outcome d = run("describe pkg.bin");
    EXPECT_EQ(d.status, 0);
    EXPECT_NE(d.out.find("kind: transmit package, 4 channels, 2 frames"), std::string::npos) << d.out;
}

TEST_F(ZeltFile, DescribeNamesMarkedStreams)
{
    // 4096 instants make exactly one block. With four 32-byte markers the file is 131072 + 128 =
    // 131200 bytes.
    writeEightChannelFile("s.bin", 4096);
    ASSERT_EQ(run("pack s.bin -o p.bin --progress").status, 0);
    const Outcome d = run("describe p.bin");
    ASSERT_EQ(d.status, 0);
    EXPECT_NE(d.out.find("kind: marked block stream (pattern marker)"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("pattern marker, 32-byte step, every 4th: 4 markers, 1 blocks"),
              std::string::npos)
        << d.out;
    EXPECT_NE(d.out.find("size: 131200 bytes"), std::string::npos);

    const Outcome p = run("describe p.bin --progress");
    // Progress percentages go to stderr, so stdout keeps only the description.
    EXPECT_NE(p.err.find("100%"), std::string::npos) << p.err;
}

TEST_F(ZeltFile, BadInputAndFailuresExitWithOneLine)
{
    // small.bin is 10 instants (640 bytes), too short for one block, so the pack cases refuse it.
    // r.bin is 64 bytes of ones.
    writeEightChannelFile("small.bin", 10);
    writeFile(path("r.bin"), Bytes(64, 1));
    const struct {
        const char* args;
        int status;
    } cases[] = {
        {"", 2},
        {"frobnicate x", 2},
        {"divide x.bin --bogus -o y", 2},
        {"divide missing.bin -o y.bin", 2},
        {"divide r.bin", 2},
        {"divide r.bin --step 3 -o y.bin", 2},
        {"divide r.bin --marker odd -o y.bin", 2},
        {"channel r.bin -c 8 -o y.bin", 2},
        {"channel r.bin -o y.bin", 2},
        {"pack small.bin -o y.bin", 2},
        {"pack small.bin --block 0 -o y.bin", 2},
        {"txpkg small.bin --samples 5000 -o y.bin", 2},
        {"txpkg small.bin --channels 129 -o y.bin", 2},
        {"txpkg small.bin --frames 0 -o y.bin", 2},
        {"merge nowhere -o y.bin", 2},
        {"divide-folder nowhere -o y.bin", 2},
        {"describe missing.bin", 2},
        {"divide r.bin -o no/such/dir/y.bin", 1},
        {"channel r.bin -c 1 -o no/such/dir/y.bin", 1},
        {"txpkg small.bin -o no/such/dir/y.bin", 1},
    };
    // Bad arguments or input give exit 2, a failure to write under a missing folder gives 1.
    // Either way stderr carries exactly one line, prefixed with the program name.
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.rfind("zelt-file: ", 0), 0u) << c.args << ": " << r.err;
    }
    // A -C folder that does not exist is itself bad input.
    const std::string cmd = std::string("'") + ZELT_FILE_PATH + "' -C '" + path("none") +
                            "' describe x >/dev/null 2>&1";
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 2);
}

// Leftovers of a result written under a temporary name.
std::vector<std::string> partFiles(const std::string& dir)
{
    // Lists files whose names match *.part-*, the temporary names a result is written under. Each
    // entry keeps its trailing newline, so an empty list is what the tests expect.
    std::vector<std::string> found;
    const std::string cmd = "find '" + dir + "' -name '*.part-*'";
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, p))
            found.emplace_back(line);
        ::pclose(p);
    }
    return found;
}

// An output that is one of the inputs, by name, through a symbolic or a hard
// link, or as a member of the input folder, is refused before anything is
// written: the input keeps its bytes.
TEST_F(ZeltFile, OutputThatIsAnInputIsRefusedAndTheInputKept)
{
    writeEightChannelFile("s.bin", 4096);
    ASSERT_EQ(run("pack s.bin -o p.bin").status, 0);
    ASSERT_EQ(run("divide p.bin -o r.bin").status, 0);
    // link.bin is a symbolic link and hard.bin a hard link to p.bin. rec/data_1_x.bin below is
    // another hard link to it, so writing p.bin would also destroy a member of rec.
    ASSERT_EQ(::symlink("p.bin", path("link.bin").c_str()), 0);
    ASSERT_EQ(::link(path("p.bin").c_str(), path("hard.bin").c_str()), 0);
    std::vector<cf> tx(100, cf(0.5f, -0.25f));
    ASSERT_TRUE(writeSampleFile(path("tx_buff.dat"), tx));
    ASSERT_EQ(::mkdir(path("parts").c_str(), 0755), 0);
    writeFile(path("parts/output_1.bin"), Bytes(7, 1));
    writeFile(path("parts/output_2.bin"), Bytes(9, 2));
    ASSERT_EQ(::mkdir(path("rec").c_str(), 0755), 0);
    ASSERT_EQ(::link(path("p.bin").c_str(), path("rec/data_1_x.bin").c_str()), 0);
    writeFile(path("rec/data_2_x.bin"), Bytes(300, 0x22));

    const struct {
        const char* args;
        const char* kept;  // the input that must keep its bytes
        const char* said;  // the error line
    } cases[] = {
        {"divide p.bin -o p.bin", "p.bin", "zelt-file: p.bin: is the input file p.bin\n"},
        {"divide p.bin -o link.bin", "p.bin", "zelt-file: link.bin: is the input file p.bin\n"},
        {"divide link.bin -o p.bin", "p.bin", "zelt-file: p.bin: is the input file link.bin\n"},
        {"divide p.bin -o hard.bin", "p.bin", "zelt-file: hard.bin: is the input file p.bin\n"},
        {"divide p.bin -o ./p.bin", "p.bin", "zelt-file: ./p.bin: is the input file p.bin\n"},
        {"channel r.bin -c 1 -o r.bin", "r.bin", "zelt-file: r.bin: is the input file r.bin\n"},
        {"pack s.bin -o s.bin", "s.bin", "zelt-file: s.bin: is the input file s.bin\n"},
        {"txpkg tx_buff.dat -o tx_buff.dat", "tx_buff.dat",
         "zelt-file: tx_buff.dat: is the input file tx_buff.dat\n"},
        {"merge parts -o parts/output_1.bin", "parts/output_1.bin",
         "zelt-file: parts/output_1.bin: is the input file parts/output_1.bin\n"},
        {"divide-folder rec -o rec/data_2_x.bin", "rec/data_2_x.bin",
         "zelt-file: rec/data_2_x.bin: is the input file rec/data_2_x.bin\n"},
        {"divide-folder rec -o p.bin", "p.bin", "zelt-file: p.bin: is the input file rec/data_1_x.bin\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The input is read first and must be non-empty, so the later equality shows it kept its
        // bytes rather than matching two empty reads.
        const Bytes before = readFile(path(c.kept));
        ASSERT_FALSE(before.empty());
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readFile(path(c.kept)), before);
    }
    struct stat st;
    // lstat inspects the link itself, showing it was not replaced by a regular file.
    ASSERT_EQ(::lstat(path("link.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left a link";
    EXPECT_EQ(partFiles(dir()), std::vector<std::string>{});
}

// A run that fails after it began writing leaves an earlier output of that
// name whole, and nothing beside it.
TEST_F(ZeltFile, FailedRunLeavesAnEarlierOutputAsItWas)
{
    const Bytes earlier(1000, 0x5A);
    const struct {
        const char* args;
        const char* said;
    } cases[] = {
        // Reading a process's memory at address 0 fails with EIO.
        {"divide /proc/self/mem -o old.bin", "zelt-file: /proc/self/mem: read failed"},
        {"channel /proc/self/mem -c 1 -o old.bin", "zelt-file: /proc/self/mem: read failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Recreated for each case so every run starts with the same earlier output.
        writeFile(path("old.bin"), earlier);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
        EXPECT_EQ(readFile(path("old.bin")), earlier);
        EXPECT_EQ(partFiles(dir()), std::vector<std::string>{});
    }

    // A replaced output keeps its permissions; through a link the file it
    // points to is replaced and the link stays.
    writeFile(path("s.bin"), Bytes(8 * 8 * 4096, 0));
    // The permission bits set here must survive the output being replaced.
    ASSERT_EQ(::chmod(path("old.bin").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("old.bin", path("to_old.bin").c_str()), 0);
    ASSERT_EQ(run("pack s.bin -o to_old.bin").status, 0);
    struct stat st;
    ASSERT_EQ(::stat(path("old.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // One block is 4 markers of 32 words plus 4096 instants × 8 channel words, each 4 bytes: 128 +
    // 131072 = 131200.
    EXPECT_EQ(st.st_size, 4 * (32 + 8 * 4096));
    ASSERT_EQ(::lstat(path("to_old.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A member merge cannot read fails the merge (exit 1, the member named) and
// writes nothing: a result without it would pass for the whole folder. The
// tool runs as an ordinary user, for whom a file of mode 000 is unreadable.
TEST_F(ZeltFile, MergeFailsOnAMemberItCannotRead)
{
    // The folders are opened to everyone so that, when the test runs as root, the unprivileged run
    // below can still create files and replace m.bin there.
    ASSERT_EQ(::chmod(dir().c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(path("parts").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path("parts").c_str(), 0777), 0);
    for (int n = 1; n <= 4; ++n)
        writeFile(path("parts/output_" + std::to_string(n) + ".bin"), Bytes(5, static_cast<unsigned char>(n)));
    ASSERT_EQ(::chmod(path("parts/output_3.bin").c_str(), 0), 0);
    writeFile(path("m.bin"), Bytes(4, 0x77));
    // Mode 0666 lets the unprivileged run replace m.bin, so its unchanged bytes show a choice not
    // to write rather than a permission error.
    ASSERT_EQ(::chmod(path("m.bin").c_str(), 0666), 0);

    // Root can read a mode-000 file. When the test runs as root, the tool is started through
    // setpriv under another user and group with no supplementary groups.
    const std::string asUser = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string out = path("stdout.txt"), err = path("stderr.txt");
    const std::string cmd = asUser + "'" + ZELT_FILE_PATH + "' -C '" + dir() + "' merge parts -o m.bin >'" + out +
                            "' 2>'" + err + "'";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const Bytes e = readFile(err), o = readFile(out);
    const std::string said(e.begin(), e.end()), told(o.begin(), o.end());
    EXPECT_NE(said.find("无法打开文件: parts/output_3.bin\n"), std::string::npos) << said;
    EXPECT_NE(said.find("zelt-file: parts/output_3.bin: cannot read: Permission denied; nothing written\n"),
              std::string::npos)
        << said;
    // The summary that a successful merge prints must not appear.
    EXPECT_EQ(told.find("共合并"), std::string::npos) << told;
    EXPECT_EQ(readFile(path("m.bin")), Bytes(4, 0x77));
    EXPECT_EQ(partFiles(dir()), std::vector<std::string>{});
}

TEST_F(ZeltFile, SigmfWritesValidMetadataForOlderRecordingsAndDescribeReadsIt)
{
    // The folder name carries the batch stamp, and the file name carries the recording stamp and
    // idx4, which become batch, datetime and batch_index.
    ASSERT_EQ(::mkdir(path("20250220_164345_001").c_str(), 0755), 0);
    const std::string older = "20250220_164345_001/data_20250220_164345_007_idx4.bin";
    writeFile(path(older), Bytes(8 * 4096, 0));
    writeFile(path("loose.bin"), Bytes(8 * 100, 0));  // no stamp in its name: the modification time

    // The frequency is given in MHz and stored in Hz, so 2450.5 becomes 2450.5e6.
    const Outcome w = run("sigmf " + older + " loose.bin --frequency 2450.5 --rx-channel 6 --hw 'board 0'");
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(w.err, "");
    const std::string meta = path("20250220_164345_001/data_20250220_164345_007_idx4.sigmf-meta");
    EXPECT_NE(w.out.find("wrote 20250220_164345_001/data_20250220_164345_007_idx4.sigmf-meta\n"), std::string::npos)
        << w.out;
    EXPECT_NE(w.out.find("wrote loose.sigmf-meta\n"), std::string::npos) << w.out;
    for (const std::string& m : {meta, path("loose.sigmf-meta")}) {
        // Each written file is checked against the metadata schema; any problems are printed
        // joined.
        const std::vector<std::string> problems = zt::sigmfFileProblems(m);
        EXPECT_TRUE(problems.empty()) << m << "\n" << zt::joinProblems(problems);
    }

    std::string error;
    const std::optional<sigmf::Recording> r = sigmf::readMeta(meta, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->dataset, "data_20250220_164345_007_idx4.bin");
    EXPECT_EQ(r->frequency_hz, 2450.5e6);
    EXPECT_EQ(r->rx_channel, 6);
    EXPECT_EQ(r->hw, "board 0");
    EXPECT_EQ(r->batch, "20250220_164345_001");
    EXPECT_EQ(r->batch_index, 4);
    EXPECT_EQ(r->datetime, sigmf::isoUtcFromStamp("20250220_164345_007"));
    const std::optional<sigmf::Recording> loose = sigmf::readMeta(path("loose.sigmf-meta"), error);
    ASSERT_TRUE(loose) << error;
    EXPECT_FALSE(loose->datetime.empty());
    EXPECT_FALSE(loose->batch_index);
    EXPECT_EQ(loose->frequency_hz, 2450.5e6);

    // Metadata already there is kept unless --force.
    const Outcome again = run("sigmf " + older);
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("kept "), std::string::npos) << again.out;
    EXPECT_EQ(sigmf::readMeta(meta, error)->frequency_hz, 2450.5e6);
    // With --force the metadata is rewritten from this run's options. With none given, the
    // frequency falls to 2600 MHz and the receive channel is unset.
    ASSERT_EQ(run("sigmf --force " + older).status, 0);
    EXPECT_EQ(sigmf::readMeta(meta, error)->frequency_hz, 2600e6) << "the default of the frequency box";
    EXPECT_FALSE(sigmf::readMeta(meta, error)->rx_channel);

    const Outcome d = run("describe " + older);
    ASSERT_EQ(d.status, 0) << d.err;
    for (const char* line : {"sigmf: 20250220_164345_001/data_20250220_164345_007_idx4.sigmf-meta\n",
                             "  sample rate: 30720000 Hz\n", "  centre frequency: 2600000000 Hz\n",
                             "  datatype: cf32_le\n", "  detections: 0\n"})
        EXPECT_NE(d.out.find(line), std::string::npos) << line << d.out;
    // A bare file is described as before, without metadata lines.
    writeFile(path("bare.bin"), Bytes(64, 0));
    EXPECT_EQ(run("describe bare.bin").out.find("sigmf:"), std::string::npos);
    // A malformed metadata file beside the data is reported in the description rather than
    // silently ignored.
    writeFile(path("bare.sigmf-meta"), Bytes{'{', 'x'});
    EXPECT_NE(run("describe bare.bin").out.find("sigmf: bare.sigmf-meta: unreadable"), std::string::npos);

    // Not capture files, or nothing at all: bad input; a folder that cannot
    // take the metadata: an input/output failure.
    writeFile(path("odd.bin"), Bytes(13, 0));
    struct {
        const char* args;
        int status;
    } cases[] = {{"sigmf", 2}, {"sigmf odd.bin", 2}, {"sigmf missing.bin", 2}, {"sigmf 20250220_164345_001", 2},
                 {"sigmf --rx-channel 8 x.bin", 2}, {"sigmf --frequency abc x.bin", 2}};
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.rfind("zelt-file: ", 0), 0u) << c.args << ": " << r.err;
    }
    // A folder in the metadata's place cannot be replaced by a file.
    writeFile(path("blocked.bin"), Bytes(64, 0));
    // A folder at the metadata's name cannot be replaced, so even with --force the run fails with
    // exit 1 and names that path.
    ASSERT_EQ(::mkdir(path("blocked.sigmf-meta").c_str(), 0755), 0);
    const Outcome blocked = run("sigmf --force blocked.bin");
    EXPECT_EQ(blocked.status, 1) << blocked.err;
    EXPECT_EQ(blocked.err.rfind("zelt-file: blocked.sigmf-meta: ", 0), 0u) << blocked.err;
}

TEST_F(ZeltFile, SigmfCollectionNamesTheChannelsOfOneBlockInOrder)
{
    std::string args = "sigmf";
    // Eight files of 64 samples each, named ch0 to ch7, stand for the channels of one block.
    for (int channel = 0; channel < 8; ++channel) {
        const std::string name = "ch" + std::to_string(channel) + ".bin";
        writeFile(path(name), Bytes(8 * 64, 0));
        args += " " + name;
    }
    const Outcome w = run(args + " --collection block.sigmf-collection");
    ASSERT_EQ(w.status, 0) << w.err;
    const Bytes text = readFile(path("block.sigmf-collection"));
    const std::string collection(text.begin(), text.end());
    std::size_t at = 0;
    for (int channel = 0; channel < 8; ++channel) {
        // Each search starts where the previous match was found, so a name listed out of order is
        // not found and the check fails.
        at = collection.find("\"ch" + std::to_string(channel) + "\"", at);
        EXPECT_NE(at, std::string::npos) << "channel " << channel << " missing or out of order: " << collection;
    }
    EXPECT_NE(collection.find("\"core:streams\""), std::string::npos);
    // --collection without a file name is bad input.
    EXPECT_EQ(run("sigmf ch0.bin --collection").status, 2);
}

TEST_F(ZeltFile, HelpDescribesEveryCommand)
{
    const Outcome r = run("--help");
    EXPECT_EQ(r.status, 0);
    // The trailing space keeps "divide " from being satisfied by "divide-folder" alone.
    for (const char* c : {"divide ", "divide-folder", "merge", "channel", "pack", "txpkg", "describe", "sigmf"})
        EXPECT_NE(r.out.find(c), std::string::npos) << c;
}

}  // namespace
