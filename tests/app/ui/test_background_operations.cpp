// The window's board operations run off the GUI thread: while one is in
// progress the window keeps answering (its timers tick, a tab switch is
// carried out), says what runs in its status bar and holds the board
// commands back; then the operation's result arrives with the lines it
// always printed. The board is a folder of named pipes and plain files, so
// a transfer lasts exactly until the test reads or writes its pipe.
#include "wait_until.h"
#include "answer_probe.h"
#include "background_work.h"
#include "mainwindow.h"
#include "modal_dismisser.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kSendBytes = 256 * 1024;  // four times a pipe's buffer: the write waits for the reader
constexpr int kReceiveBytes = 1024;

struct OperationCase {
    const char* name;
    const char* action;           // object name of the window action
    std::vector<const char*> fifos;  // nodes that are named pipes
    std::vector<const char*> files;  // nodes that are plain files
    const char* progress;         // the status bar while it runs
    // Lets the operation finish; called repeatedly until it returns true.
    // Null: the operation finishes by itself (the speed check's two seconds).
    std::function<bool(const QString& boardDir)> release;
    std::vector<std::string> expectedOut;
    std::vector<std::string> expectedErr;
    int boxes;  // message boxes "硬件错误" it shows
    bool sent;          // the window counts the file as sent
    int receivedBytes;  // bytes in ../data/datafile1_4K.bin afterwards (-1: no file)
};

// Reads what the send wrote into the transmit pipe; true once all of it came.
bool drainSend(const QString& boardDir)
{
    static qint64 drained = 0;
    static int fd = -1;
    if (fd < 0) {
        drained = 0;
        fd = ::open(QDir(boardDir).filePath("xdma0_h2c_0").toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
    }
    char chunk[65536];
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
        drained += got;
    if (drained < kSendBytes)
        return false;
    ::close(fd);
    fd = -1;
    return true;
}

// Writes the 1024 bytes the receive waits for into the receive pipe.
bool feedReceive(const QString& boardDir)
{
    const int fd =
        ::open(QDir(boardDir).filePath("xdma0_c2h_0").toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const std::vector<char> bytes(kReceiveBytes, 'z');
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return ok;
}

class BackgroundOperation : public ::testing::TestWithParam<OperationCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        boardDir = scratch.filePath(QStringLiteral("board"));
        ASSERT_TRUE(QDir().mkpath(boardDir));
        // The received file goes to ../data beside the working directory.
        ASSERT_TRUE(QDir().mkpath(scratch.filePath(QStringLiteral("data"))));
        ASSERT_TRUE(QDir().mkpath(scratch.filePath(QStringLiteral("work"))));
        for (const char* fifo : GetParam().fifos)
            ASSERT_EQ(::mkfifo(QDir(boardDir).filePath(QLatin1String(fifo)).toLocal8Bit().constData(), 0600), 0);
        for (const char* file : GetParam().files) {
            QFile node(QDir(boardDir).filePath(QLatin1String(file)));
            ASSERT_TRUE(node.open(QIODevice::WriteOnly));
        }
        QFile send(scratch.filePath(QStringLiteral("send.bin")));
        ASSERT_TRUE(send.open(QIODevice::WriteOnly));
        send.write(QByteArray(kSendBytes, 's'));
        send.close();
        previousDir = QDir::currentPath();
        QDir::setCurrent(scratch.filePath(QStringLiteral("work")));
        // No register node: no board is listed, only the transfers' nodes exist.
        qputenv("ZELT_XDMA_DIR", boardDir.toLocal8Bit());
        window = std::make_unique<MainWindow>(nullptr, WindowOptions{false, {}});
        const QString sendFile = scratch.filePath(QStringLiteral("send.bin"));
        window->setSendFileChooser([sendFile](QWidget*) { return sendFile; });
        window->show();
    }

    void TearDown() override
    {
        if (window)
            window->close();
        window.reset();
        qunsetenv("ZELT_XDMA_DIR");
        QDir::setCurrent(previousDir);
    }

    Ui_MainWindow& ui() { return *window->widgets(); }

    QTemporaryDir scratch;
    QString boardDir;
    QString previousDir;
    std::unique_ptr<MainWindow> window;
};

TEST_P(BackgroundOperation, WindowAnswersWhileItRunsAndTheResultArrives)
{
    const OperationCase& c = GetParam();
    ModalDismisser dismisser;
    auto* action = window->findChild<QAction*>(QLatin1String(c.action));
    ASSERT_NE(action, nullptr);
    BackgroundWork* work = window->backgroundWork();

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    action->trigger();
    // The trigger has returned; the operation goes on.
    EXPECT_TRUE(work->isBusy());
    EXPECT_TRUE(window->progressText().contains(QString::fromUtf8(c.progress)))
        << window->progressText().toStdString();
    for (QAction* command : {ui().PCIe_performance, ui().File_send, ui().File_receive})
        EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
    EXPECT_FALSE(ui().send_PC_reset->isEnabled());

    // The GUI thread's own timer keeps ticking, and a tab switch posted to
    // it is carried out, while the operation is still in progress.
    const AnswerProbe probe(ui().tabWidget_main);
    bool answeredWhileBusy = false;
    EXPECT_TRUE(waitUntil([&] {
        if (probe.answered()) {
            answeredWhileBusy = work->isBusy();
            return true;
        }
        return !work->isBusy();
    }));
    EXPECT_TRUE(answeredWhileBusy) << "the operation ended before the window was seen answering";

    if (c.release) {
        ASSERT_TRUE(waitUntil([&] { return c.release(boardDir); }));
    }
    ASSERT_TRUE(waitUntil([&] { return !work->isBusy(); }, 60000));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    for (const std::string& line : c.expectedOut)
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    for (const std::string& line : c.expectedErr)
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
    EXPECT_EQ(std::count(dismisser.titles.begin(), dismisser.titles.end(), QStringLiteral("硬件错误")), c.boxes);
    EXPECT_TRUE(window->progressText().isEmpty() ||
                !window->progressText().contains(QString::fromUtf8(c.progress)));
    for (QAction* command : {ui().PCIe_performance, ui().File_send, ui().File_receive})
        EXPECT_TRUE(command->isEnabled()) << command->objectName().toStdString();
    EXPECT_TRUE(ui().send_PC_reset->isEnabled());
    EXPECT_EQ(window->fileSent(), c.sent);
    const QFileInfo received(scratch.filePath(QStringLiteral("data/datafile1_4K.bin")));
    EXPECT_EQ(received.exists() ? received.size() : -1, c.receivedBytes);
}

std::string caseName(const ::testing::TestParamInfo<OperationCase>& info) { return info.param.name; }

const OperationCase kFileReceive{"FileReceive", "File_receive", {"xdma0_c2h_0"}, {}, "正在接收文件…", feedReceive,
                                 {"on_File_receive_triggered\n正在接收文件\n", "文件接收成功"}, {}, 0, false, kReceiveBytes};
const OperationCase kFileSend{"FileSend", "File_send", {"xdma0_h2c_0"}, {}, "正在发送文件…", drainSend,
                              {"on_File_send_triggered", "文件发送测试成功"}, {}, 0, true, -1};

INSTANTIATE_TEST_SUITE_P(
    Board, BackgroundOperation,
    ::testing::Values(
        kFileReceive,
        kFileSend,
        // The driver's counters are missing from plain files: each direction
        // fails after its two seconds and shows its box.
        OperationCase{"SpeedCheck", "PCIe_performance", {}, {"xdma0_h2c_0", "xdma0_c2h_0"},
                      "正在测试PCIe读写速率…", nullptr,
                      {"on_PCIe_performance_triggered\n正在测试PCIe读写速率\n", "[INFO] Testing PCIe写",
                       "[INFO] Testing PCIe读"},
                      {"PCIe写测试失败", "PCIe读测试失败", "硬件PCIe写 测试操作失败", "硬件PCIe读 测试操作失败"}, 2, false, -1}),
    caseName);

// A transfer the board never answers (nobody reads or writes its pipe):
// closing the window gives up on it, with its failure on standard error,
// instead of holding the program at exit. The speed check needs nothing of
// the kind: it ends by itself within its two seconds.
class AbandonedTransfer : public BackgroundOperation {};

TEST_P(AbandonedTransfer, ClosingTheWindowGivesUpOnIt)
{
    const OperationCase& c = GetParam();
    ModalDismisser dismisser;
    auto* action = window->findChild<QAction*>(QLatin1String(c.action));
    ASSERT_NE(action, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    action->trigger();
    EXPECT_TRUE(window->backgroundWork()->isBusy());
    window->close();
    window.reset();  // waits for the transfer's thread
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("abandoned"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Board, AbandonedTransfer, ::testing::Values(kFileReceive, kFileSend), caseName);

}  // namespace
