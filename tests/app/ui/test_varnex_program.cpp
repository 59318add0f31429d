// varnex run as a script runs it: options answered without a display, the
// --trigger automation reaching actions that no menu shows, against no board
// and against the simulated one.
#include "run_program.h"
#include "sim_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The window, on the offscreen platform, in a scratch working directory.
zt::ProgramResult runVarnex(const std::vector<std::string>& args,
                            std::map<std::string, std::optional<std::string>> env = {}, std::string cwd = {})
{
    static QTemporaryDir scratch;
    env.emplace("QT_QPA_PLATFORM", "offscreen");
    env.emplace("LSAN_OPTIONS", "suppressions=" QT_PLATFORM_SUPPRESSIONS);
    std::vector<std::string> withCwd = args;
    if (cwd.empty())
        cwd = scratch.path().toStdString();
    // posix_spawn keeps the test's directory; the program writes tx_buff.dat
    // and ../data relative to it, so run it from the scratch folder.
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(cwd);
    zt::ProgramResult result = zt::run_program(VARNEX_PATH, withCwd, env, 120000);
    std::filesystem::current_path(previous);
    return result;
}

TEST(VarnexProgram, HelpAndVersionNeedNoDisplay)
{
    // A platform that needs a display, and no display: the GUI application
    // would abort before answering.
    const std::map<std::string, std::optional<std::string>> noDisplay = {
        {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    const zt::ProgramResult help = zt::run_program(VARNEX_PATH, {"--help"}, noDisplay);
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_NE(help.out.find("--trigger <name>"), std::string::npos);
    EXPECT_NE(help.out.find("--start-streaming"), std::string::npos);
    const zt::ProgramResult version = zt::run_program(VARNEX_PATH, {"--version"}, noDisplay);
    EXPECT_EQ(version.exit_code, 0) << version.err;
    EXPECT_NE(version.out.find("varnex"), std::string::npos);
}

TEST(VarnexProgram, UnknownTriggerIsRefusedBeforeAnyWindowOpens)
{
    const zt::ProgramResult r = runVarnex({"--trigger", "PCIe_test", "--trigger", "noSuchAction"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("--trigger noSuchAction"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("-- Start launch UI"), std::string::npos) << "the window was built";
}

// A script watching standard error for failures sees those written at
// descriptor level (perror, Qt's messages), and standard output does not
// carry them; what the program prints to standard output stays there.
TEST(VarnexProgram, DescriptorLevelFailuresGoToStandardError)
{
    QTemporaryDir boardDir;
    const zt::ProgramResult r = runVarnex({"--trigger", "File_receive", "--quit-after", "3000"},
                                          {{"ZELT_XDMA_DIR", boardDir.path().toStdString() + "/none"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const std::string failure : {"open device: No such file or directory", "Log file opened successfully!"}) {
        EXPECT_NE(r.err.find(failure), std::string::npos) << failure << "\n" << r.err;
        EXPECT_EQ(r.out.find(failure), std::string::npos) << failure << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("文件接收失败"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("文件接收失败"), std::string::npos) << r.err;
}

// A trigger whose action runs on after it returned (the receive waits on the
// board's pipe) still prints its result before --quit-after ends the run,
// even when the quit is due at once.
TEST(VarnexProgram, QuitWaitsForATriggeredTransferToFinish)
{
    QTemporaryDir boardDir;
    const std::string pipe = boardDir.path().toStdString() + "/xdma0_c2h_0";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The open returns once varnex opened the pipe to read from it; a run
    // that ends without reading must fail the test, not kill it.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread board([&pipe] {
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        if (fd < 0)
            return;
        const std::vector<char> bytes(1024, 'z');
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    });
    // The received file goes to ../data beside the working directory.
    QTemporaryDir workDir;
    ASSERT_TRUE(QDir(workDir.path()).mkpath(QStringLiteral("work")));
    ASSERT_TRUE(QDir(workDir.path()).mkpath(QStringLiteral("data")));
    const zt::ProgramResult r =
        runVarnex({"--trigger", "File_receive", "--quit-after", "0"},
                  {{"ZELT_XDMA_DIR", boardDir.path().toStdString()}}, workDir.path().toStdString() + "/work");
    board.join();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::size_t received = r.out.find("文件接收成功");
    ASSERT_NE(received, std::string::npos) << r.out;
    EXPECT_LT(received, r.out.find("Runtime shutdown")) << r.out;
}

// A failed speed check shows its box "硬件错误" for each direction. At the
// end of a scripted run nobody answers them: the run closes each, finishes
// the check, and ends, rather than staying up behind a closed window.
TEST(VarnexProgram, QuitClosesTheBoxesOfAFailedSpeedCheck)
{
    // Plain files where the driver's nodes belong: the counters are missing.
    QTemporaryDir boardDir;
    for (const char* node : {"xdma0_h2c_0", "xdma0_c2h_0"}) {
        QFile file(QDir(boardDir.path()).filePath(QLatin1String(node)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const zt::ProgramResult r = runVarnex({"--trigger", "PCIe_performance", "--quit-after", "0"},
                                          {{"ZELT_XDMA_DIR", boardDir.path().toStdString()}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::size_t at = 0;
    for (const std::string line : {"PCIe写测试失败", "[Automation] closing 硬件错误", "PCIe读测试失败",
                                   "[Automation] closing 硬件错误"}) {
        const std::size_t found = r.err.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << r.err;
        at = found + line.size();
    }
    EXPECT_NE(r.out.find("Runtime shutdown"), std::string::npos) << r.out;
}

struct TriggerCase {
    const char* name;
    bool withBoard;
    std::vector<std::string> triggers;
    std::vector<std::string> expectedInOrder;  // on standard output
    // Also on standard output, in any place: lines printed at descriptor
    // level reach the terminal through the log console's reader, so they
    // may pass lines written to the stream on either side of them.
    std::vector<std::string> expectedAnywhere = {};
};

class VarnexTrigger : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(VarnexTrigger, RunsTheNamedActionsInOrder)
{
    const TriggerCase& c = GetParam();
    QTemporaryDir boardDir;
    std::unique_ptr<kt::SimProcess> sim;
    std::map<std::string, std::optional<std::string>> env;
    if (c.withBoard) {
        sim = std::make_unique<kt::SimProcess>(boardDir.path().toStdString(), std::vector<std::string>{});
        ASSERT_TRUE(sim->ready());
        env["ZELT_XDMA_DIR"] = boardDir.path().toStdString();
    } else {
        env["ZELT_XDMA_DIR"] = boardDir.path().toStdString() + "/none";
    }
    std::vector<std::string> args;
    for (const std::string& t : c.triggers) {
        args.push_back("--trigger");
        args.push_back(t);
    }
    args.insert(args.end(), {"--quit-after", "3000"});
    const zt::ProgramResult r = runVarnex(args, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::size_t at = 0;
    for (const std::string& line : c.expectedInOrder) {
        const std::size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << r.out;
        at = found + line.size();
    }
    for (const std::string& line : c.expectedAnywhere)
        EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VarnexTrigger,
    ::testing::Values(
        TriggerCase{"PresenceWithoutBoard", false, {"PCIe_test"},
                    {"正在检测PCIe连接", "on_PCIe_test_triggered", "PCIe检测失败"}},
        TriggerCase{"PresenceWithSimulator", true, {"PCIe_test"},
                    {"正在检测PCIe连接", "on_PCIe_test_triggered", "PCIe检测成功"}},
        TriggerCase{"ResetWithSimulator",
                    true,
                    {"send_PC_reset"},
                    {"Write 32-bits value 0x00000001 to 0x100", "Write 32-bits value 0x00000000 to 0x100"},
                    {"hand_reset_ok"}},
        TriggerCase{"TwoTriggersInOrder", false, {"File_receive", "PCIe_test"},
                    {"on_File_receive_triggered", "正在接收文件", "文件接收失败", "on_PCIe_test_triggered"}}),
    [](const ::testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

}  // namespace
