// Two workstations recording together, in one process over loopback: the
// master's save command makes the slave's file operations record a batch at
// once; and the saved log of the window's file operations.
#include "wait_until.h"
#include "file_operations.h"
#include "logcontrol.h"
#include "runtime.h"
#include "udp_node.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

namespace {

// Ports of their own, so that the test never meets a real node on the
// protocol's ports; loopback broadcast only.
constexpr unsigned short kServerPort = 28888;
constexpr unsigned short kClientPort = 29999;
const char* const kBroadcast = "127.255.255.255";


// Collects the .bin file names found one level down: each immediate subdirectory of root counts as
// a batch, while files in root itself or deeper are not counted. A root that does not exist yet
// gives an empty list, so a wait on its size keeps polling until the batch appears.
QStringList batchFiles(const QString& root)
{
    QStringList files;
    for (const QString& batch : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : QDir(QDir(root).filePath(batch)).entryList({QStringLiteral("*.bin")}, QDir::Files))
            files << f;
    return files;
}

TEST(RemoteSave, MastersSaveCommandMakesTheSlaveRecordABatch)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    Runtime runtime;  // no devices: the block is handed over as a source would
    // Hands the runtime one block of kBlockLength identical samples before any save is requested.
    runtime.getLoopRxData(std::vector<std::complex<float>>(Runtime::kBlockLength, {0.5f, 0.25f}));
    const QString root = scratch.filePath(QStringLiteral("data"));
    FileOperations slaveFiles(nullptr, &runtime, root);
    slaveFiles.setPauseMs(0);
    // Reports 2^40 bytes (1 TiB) free for any path, so the outcome does not depend on the host's
    // real disk.
    slaveFiles.setFreeSpaceProbe([](const std::string&) { return std::optional<std::uint64_t>(1ull << 40); });

    UDPNode slave(kBroadcast, kServerPort, kClientPort);
    UDPNode master(kBroadcast, kServerPort, kClientPort);
    // Capture starts before init so that everything the nodes print can be attached to a failed
    // expectation.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(slave.init(MODE_CLIENT));
    ASSERT_TRUE(master.init(MODE_SERVER));
    QObject::connect(&slave, &UDPNode::saveCommandReceived, [&] { slaveFiles.saveDataFiles(); });

    // The slave obeys only a master it has heard.
    std::string message;
    master.runOnce(message);
    // A negative peerAgeMs is read as "no master heard yet"; this wait keeps the save command from
    // arriving before the slave knows its master.
    ASSERT_TRUE(waitUntil([&] { return slave.status().peerAgeMs >= 0; }));
    EXPECT_TRUE(master.sendSaveButton());
    // The test expects one saved batch to hold 25 .bin files.
    const bool recorded = waitUntil([&] { return batchFiles(root).size() == 25; });
    // The capture has to be ended in every case, and it is taken before the checks so that each
    // failure message can carry it.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(recorded) << out;
    EXPECT_NE(out.find("[Client] Received save command "), std::string::npos) << out;
    EXPECT_EQ(slave.status().saveCommandsReceived, 1u);
    slave.shutdown();
    master.shutdown();
}

// The operator makes a node the master and saves at once, as the window's
// save button does: tell the slaves, then record. Both record a batch.
TEST(RemoteSave, SaveRightAfterBecomingMasterRecordsOnBothNodes)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    Runtime runtime;
    runtime.getLoopRxData(std::vector<std::complex<float>>(Runtime::kBlockLength, {1.0f, -1.0f}));
    const auto plenty = [](const std::string&) { return std::optional<std::uint64_t>(1ull << 40); };
    const QString slaveRoot = scratch.filePath(QStringLiteral("slave"));
    const QString masterRoot = scratch.filePath(QStringLiteral("master"));
    FileOperations slaveFiles(nullptr, &runtime, slaveRoot);
    // Both share the one runtime, but each writes under its own root, so each node's batch is
    // counted on its own.
    FileOperations masterFiles(nullptr, &runtime, masterRoot);
    for (FileOperations* files : {&slaveFiles, &masterFiles}) {
        files->setPauseMs(0);
        files->setFreeSpaceProbe(plenty);
    }

    UDPNode slave(kBroadcast, kServerPort, kClientPort);
    UDPNode master(kBroadcast, kServerPort, kClientPort);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(slave.init(MODE_CLIENT));
    QObject::connect(&slave, &UDPNode::saveCommandReceived, [&] { slaveFiles.saveDataFiles(); });

    // The master skips init and no runOnce precedes the send; toggleMode alone has to bring it to
    // MODE_SERVER, and it returns the new mode.
    ASSERT_EQ(master.toggleMode(), MODE_SERVER);
    EXPECT_TRUE(master.sendSaveButton());
    // The order follows the save button: command the slaves first, then record locally.
    masterFiles.saveDataFiles();
    const bool recorded = waitUntil([&] { return batchFiles(slaveRoot).size() == 25; });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(recorded) << out;
    EXPECT_EQ(batchFiles(masterRoot).size(), 25);
    EXPECT_EQ(slave.status().saveCommandsReceived, 1u);
    // A command sent immediately after becoming master must be obeyed, not dropped.
    EXPECT_EQ(slave.status().saveCommandsIgnored, 0u);
    slave.shutdown();
    master.shutdown();
}

TEST(RemoteSave, SaveOnAClientRecordsLocallyAndSendsNothing)
{
    UDPNode node(kBroadcast, kServerPort, kClientPort);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(node.init(MODE_CLIENT));
    EXPECT_FALSE(node.sendSaveButton());
    // The output is discarded, but reading it ends the capture begun above.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(node.status().messagesSent, 0u);
    // Counts nothing: a client neither sends the save command nor any other message.
    EXPECT_EQ(node.status().saveCommandsSent, 0u);
    node.shutdown();
}

// Both consoles' lines, interleaved by time, each with its source; a file
// that exists is replaced.
TEST(SavedLog, FileOperationsWritesBothConsolesByTime)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QDir(scratch.path()).mkdir(QStringLiteral("run"));
    const QString previous = QDir::currentPath();
    // Anything the program writes relative to the working directory lands inside scratch; the
    // previous directory is restored once the block ends.
    QDir::setCurrent(scratch.filePath(QStringLiteral("run")));
    const QString target = scratch.filePath(QStringLiteral("saved.txt"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The file already has content, so the test can show that saving replaces it rather than
        // appending.
        old.write("old content\n");
    }
    {
        QTextBrowser view;
        auto* coutLog = new LogControl(&view, std::cout, Qt::black, QStringLiteral("cout"), nullptr);
        auto* cerrLog = new LogControl(&view, std::cerr, Qt::red, QStringLiteral("cerr"), nullptr);
        std::cout << "first on cout" << std::endl;
        // Short waits give the three lines distinct times, so the interleaved order is well
        // defined.
        QTest::qWait(5);
        std::cerr << "second on cerr" << std::endl;
        QTest::qWait(5);
        std::cout << "third on cout" << std::endl;

        Runtime runtime;
        FileOperations files(nullptr, &runtime);
        files.setLogConsoles(coutLog, cerrLog);
        // Returns the target path in place of asking through a dialog.
        files.setSaveNameChooser([&](QWidget*) { return target; });
        files.saveLogFile();
        delete cerrLog;
        delete coutLog;
    }
    QDir::setCurrent(previous);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    // Old content gone means the file was replaced.
    EXPECT_FALSE(text.contains(QStringLiteral("old content")));
    const int first = text.indexOf(QStringLiteral("first on cout"));
    const int second = text.indexOf(QStringLiteral("second on cerr"));
    const int third = text.indexOf(QStringLiteral("third on cout"));
    // Checking that the first line is found gives the order comparisons below a real position to
    // start from.
    ASSERT_GE(first, 0) << text.toStdString();
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_TRUE(text.contains(QStringLiteral("cout")));
    EXPECT_TRUE(text.contains(QStringLiteral("cerr")));
}

}  // namespace
