/*
 * Drives the main window's file commands end to end through its own buttons and hooks, in a
 * scratch working directory so that "./data" and every batch folder belong to one test. Each
 * fixture test first hands the runtime a block through the same queued slot a device uses. It then
 * clicks save and steers or cancels the running batch from a short timer, because the click
 * returns only once the batch has ended. Injected probes and choosers for free space, detections
 * and the playback folder replace the real ones, so outcomes do not depend on the disk or on a
 * dialog. Recorded files are then read back and checked against their metadata, the processor's
 * range-Doppler map and the window's own view.
 */
#include "echo_scene.h"
#include "wait_until.h"
#include "file_operations.h"
#include "sigmf_schema.h"
#include "mainwindow.h"
#include "modal_dismisser.h"
#include "plot_manager.h"
#include "qcustomplot.h"
#include "range_doppler.h"
#include "runtime.h"
#include "sample_file.h"
#include "ui_mainwindow.h"
#include "waveform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

namespace {

// Cancels the batch's progress dialog once its fourth file is written, so a
// test records a few files rather than the whole batch.
void cancelAfterFourFiles(QTimer& canceller, QWidget* window)
{
    // Looks the dialog up by object name on each tick, since it exists only while a batch runs;
    // between batches the lookup gives null and the tick does nothing.
    QObject::connect(&canceller, &QTimer::timeout, [window] {
        if (auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("saveProgressDialog")))
            if (dialog->value() >= 4)
                dialog->cancel();
    });
    // Polled every 5 ms, and it has to be started before the save click, because the batch runs
    // inside that click.
    canceller.start(5);
}

using Samples = std::vector<std::complex<float>>;


// Creates or truncates the file with a single byte, so it exists and is non-empty; a failed open
// returns from this helper only, though the failure is still recorded.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Counts occurrences, overlapping ones included, because each search restarts one character past
// the last match: count("aaa", "aa") is 2. An empty what matches at every position, giving
// text.size() + 1.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The direct path and a target 37 samples away at 937.5 Hz Doppler.
// With receiver noise, as a board delivers it.
Samples echoOfTheStandardTrain()
{
    Samples block = echo_scene::echoBlock(37, 937.5);
    echo_scene::addSeededNoise(block, 0.01f);
    return block;
}

using echo_scene::strongestRangeBin;

// One window per test in a scratch working directory, so "./data" is the
// test's own.
class FileCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(scratch.path());
        // Start-up output is captured and discarded so it does not mix with the lines a test later
        // captures and searches.
        testing::internal::CaptureStdout();
        window = std::make_unique<MainWindow>(nullptr, WindowOptions{false, {}});
        testing::internal::GetCapturedStdout();
        // Tests act on the device chosen in deviceSel, so they start only once the list is filled.
        ASSERT_TRUE(waitUntil([&] { return ui().deviceSel->count() > 0; }));
        // The idle loopback's one block of silence, so that no later block
        // of a test's is overwritten by it.
        ASSERT_TRUE(waitUntil([&] { return window->runtimeController()->blocksTakenIn() > 0; }));
        // Reports 1 << 40 bytes free, so no batch is refused for room whatever the scratch disk
        // holds; TooLittleRoomIsToldInABoxAndRecordsNothing replaces this probe with one giving
        // 1000.
        window->fileOperations()->setFreeSpaceProbe(
            [](const std::string&) { return std::optional<std::uint64_t>(1ull << 40); });
    }

    // Output while closing is captured and dropped; the working directory is restored only after
    // the window is destroyed.
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        window->close();
        window.reset();
        testing::internal::GetCapturedStdout();
        QDir::setCurrent(previousDir);
    }

    Ui_MainWindow& ui() { return *window->widgets(); }
    // Hands the runtime a block as the current device would.
    bool receiveOneBlock(const Samples& block = Samples(Runtime::kBlockLength, {0.5f, -0.5f}))
    {
        // Invoked by name and queued, so the slot runs from the controller's event loop as a
        // device's delivery would; the call returns at once, and the wait reports whether the
        // block was taken in as coming from the current source.
        QMetaObject::invokeMethod(window->runtimeController(), "getLoopRxData", Qt::QueuedConnection,
                                  Q_ARG(std::vector<std::complex<float>>, block));
        return waitUntil([&] { return window->runtimeController()->hasBlockFromCurrentSource(); });
    }
    // Lists only the subfolders of data, one per batch; files lying loose in data are not counted.
    QStringList batches() const
    {
        return QDir(scratch.filePath(QStringLiteral("data"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir scratch;
    QString previousDir;
    std::unique_ptr<MainWindow> window;
};

TEST_F(FileCommands, SaveButtonShowsTheDialogAndDropsRequestsThatArriveDuringTheBatch)
{
    // Collects what the watcher sees over all ticks: every progress value shown, and the last
    // label, modality and button text.
    struct Seen {
        std::set<int> values;
        QString label, cancelText;
        Qt::WindowModality modality = Qt::NonModal;
        bool nestedAsked = false;
    } seen;
    // Watches the dialog from inside the batch's pauses, as the operator would,
    // asks for two more batches there (the save button and a peer's command
    // through the status poll), then cancels.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("saveProgressDialog"));
        if (!dialog)
            return;
        seen.values.insert(dialog->value());
        seen.label = dialog->labelText();
        seen.modality = dialog->windowModality();
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            seen.cancelText = button->text();
        // Asked once, at the first tick with a value of 8 or more, through both the button and a
        // direct saveDataFiles call; both must be dropped, giving the two ignored-request lines
        // checked below.
        if (dialog->value() >= 8 && !seen.nestedAsked) {
            seen.nestedAsked = true;
            ui().saveButton->click();
            window->fileOperations()->saveDataFiles();
        }
        if (dialog->value() >= 12)
            dialog->cancel();
    });
    // Started before the click, because the batch runs inside it.
    watcher.start(5);

    ASSERT_TRUE(receiveOneBlock());
    testing::internal::CaptureStdout();
    ui().saveButton->click();
    const std::string out = testing::internal::GetCapturedStdout();
    watcher.stop();

    EXPECT_EQ(seen.label, QStringLiteral("正在保存文件..."));
    EXPECT_EQ(seen.cancelText, QStringLiteral("取消"));
    EXPECT_EQ(seen.modality, Qt::WindowModal);
    // Values 4, 8 and 12 must each have been seen, so the ticks fired throughout the batch up to
    // the cancel threshold.
    EXPECT_TRUE(seen.values.count(4) && seen.values.count(8) && seen.values.count(12));
    EXPECT_EQ(count(out, "正在保存上一批次，本次保存请求已忽略"), 2u);
    EXPECT_NE(out.find("Directory created: ./data"), std::string::npos);
    EXPECT_NE(out.find("用户取消了采集任务"), std::string::npos);
    ASSERT_EQ(batches().size(), 1) << "one batch at a time";
    const QDir batch(scratch.filePath(QStringLiteral("data/") + batches().front()));
    const QStringList files = batch.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 3);
    ASSERT_LE(files.size(), 4) << "cancel is seen before the next file";
    for (const QString& file : files)
        EXPECT_EQ(QFileInfo(batch.filePath(file)).size(), 8388608);
    // Once the click returns, the dialog is gone and isSaving is false, so a following save is not
    // refused as overlapping.
    EXPECT_EQ(window->findChild<QProgressDialog*>(QStringLiteral("saveProgressDialog")), nullptr);
    EXPECT_FALSE(window->fileOperations()->isSaving());
}

TEST_F(FileCommands, EachRecordedFileIsDescribedByTheWindowsDeviceFrequencyAndChannel)
{
    // Pause set to 0 so the files follow each other quickly; the canceller below stops the batch
    // at a value of 8 or more, so only a few files are checked.
    window->fileOperations()->setPauseMs(0);
    ui().spinBox_freq->setValue(2450);
    ui().comboBox_Rxch->setCurrentIndex(3);
    int asked = 0;
    // Counted per call; the returned detection's range of 1234.5 must appear in every file's
    // metadata.
    window->fileOperations()->setDetectionsSource([&] {
        ++asked;
        return std::vector<sigmf::Detection>{{1234.5, -7.25, std::nullopt, 16.5, 0, 0}};
    });
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("saveProgressDialog")))
            if (dialog->value() >= 8)
                dialog->cancel();
    });
    ASSERT_TRUE(receiveOneBlock());
    canceller.start(5);
    testing::internal::CaptureStdout();
    ui().saveButton->click();
    testing::internal::GetCapturedStdout();
    canceller.stop();

    ASSERT_EQ(batches().size(), 1);
    const QDir batch(scratch.filePath(QStringLiteral("data/") + batches().front()));
    const QStringList files = batch.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 2);
    EXPECT_EQ(asked, files.size()) << "detections asked once per file";
    const std::string device = ui().deviceSel->currentText().toStdString();
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // Each data file has a metadata file found through metaPathFor; it must pass the schema
        // check without problems and name its own data file as dataset.
        const std::string meta = sigmf::metaPathFor(batch.filePath(file).toStdString());
        const std::vector<std::string> problems = zt::sigmfFileProblems(meta);
        EXPECT_TRUE(problems.empty()) << zt::joinProblems(problems);
        std::string error;
        const std::optional<sigmf::Recording> r = sigmf::readMeta(meta, error);
        ASSERT_TRUE(r) << error;
        EXPECT_EQ(r->dataset, file.toStdString());
        // The spin box's 2450 is stored in hertz as 2450e6, and combo index 3 as rx_channel 3.
        EXPECT_EQ(r->frequency_hz, 2450e6);
        EXPECT_EQ(r->rx_channel, 3);
        // The device name with its description appended, as hardwareDescription produces for the
        // loopback device; see NamesTheBoardBehindEachDevice.
        EXPECT_EQ(r->hw, device + " (software loopback)");
        ASSERT_EQ(r->detections.size(), 1u);
        EXPECT_EQ(r->detections[0].range_m, 1234.5);
        // Every file names the batch folder it was written into.
        EXPECT_EQ(r->batch, batches().front().toStdString());
    }
}

// "保存全部八个通道" (off by default): with the box checked, a batch from a
// device that delivers every receive channel records eight files per
// index, channel c holding channel c; from a single-channel device, the
// usual one file.
TEST_F(FileCommands, TheAllChannelsBoxRecordsEveryChannelWhereTheDeviceDeliversThem)
{
    window->fileOperations()->setPauseMs(0);
    EXPECT_FALSE(ui().checkBox_saveAllChannels->isChecked());
    ui().checkBox_saveAllChannels->setChecked(true);
    // Channel c holds 2 × kBlockLength int16 values, all equal to 100·(c + 1), which read back
    // below as complex samples with both parts equal: channel 2 gives 300 + 300i, so a swapped
    // channel is caught.
    auto block = std::make_shared<ArrayBlock>();
    for (int c = 0; c < NUM_CHANNELS; ++c)
        block->cs16[std::size_t(c)].assign(2 * Runtime::kBlockLength, static_cast<int16_t>(100 * (c + 1)));
    block->selected = 2;
    block->serial = 1;
    // Clicks save with the four-file canceller running, so each case records index 0 and stops
    // early.
    const auto recordOneIndex = [&] {
        QTimer canceller;
        cancelAfterFourFiles(canceller, window.get());
        testing::internal::CaptureStdout();
        ui().saveButton->click();
        testing::internal::GetCapturedStdout();
        canceller.stop();
    };
    const struct {
        const char* name;
        bool array;
    } cases[] = {{"eight channels", true}, {"one channel", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no data folder, so batches() sees only this case's batch.
        QDir(scratch.filePath(QStringLiteral("data"))).removeRecursively();
        if (c.array) {
            QMetaObject::invokeMethod(window->runtimeController(), "getArrayRxData", Qt::QueuedConnection,
                                      Q_ARG(ArrayBlockPtr, ArrayBlockPtr(block)));
            // Waits, with a far longer limit than the other waits here, for the eight-channel
            // block to become the newest one.
            ASSERT_TRUE(waitUntil([&] { return window->runtimeController()->newestArrayBlock() != nullptr; }, 120000));
        } else {
            ASSERT_TRUE(receiveOneBlock());
            // The single-channel block replaces the eight-channel one once it is taken in.
            ASSERT_TRUE(waitUntil([&] { return window->runtimeController()->newestArrayBlock() == nullptr; }));
        }
        recordOneIndex();
        ASSERT_EQ(batches().size(), 1);
        const QDir batch(scratch.filePath(QStringLiteral("data/") + batches().front()));
        // Matches both the single ..._idx0.bin name and the per-channel ..._idx0_chN.bin names.
        const QStringList idx0 = batch.entryList({QStringLiteral("*_idx0*.bin")}, QDir::Files, QDir::Name);
        if (!c.array) {
            ASSERT_EQ(idx0.size(), 1);
            EXPECT_TRUE(idx0.front().endsWith(QStringLiteral("_idx0.bin")));
            continue;
        }
        ASSERT_EQ(idx0.size(), NUM_CHANNELS);
        // The eight per-channel files of one index are tied together by a single collection file.
        EXPECT_EQ(batch.entryList({QStringLiteral("*_idx0.sigmf-collection")}, QDir::Files).size(), 1);
        for (int ch = 0; ch < NUM_CHANNELS; ++ch) {
            // Channel numbers are single digits 0..7, so name order (QDir::Name) equals channel
            // order and idx0[ch] is channel ch's file.
            const QString name = idx0[ch];
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(name.endsWith(QStringLiteral("_idx0_ch%1.bin").arg(ch)));
            Samples samples;
            std::string readError;
            ASSERT_TRUE(readSampleFile(batch.filePath(name).toStdString(), Runtime::kBlockLength, samples, readError))
                << readError;
            ASSERT_EQ(samples.size(), std::size_t(Runtime::kBlockLength));
            EXPECT_EQ(samples.front(), std::complex<float>(100.0f * (ch + 1), 100.0f * (ch + 1)));
            std::string error;
            const auto meta = sigmf::readMeta(sigmf::metaPathFor(batch.filePath(name).toStdString()), error);
            ASSERT_TRUE(meta) << error;
            EXPECT_EQ(meta->rx_channel, ch);
        }
    }
}

// Each device name maps to its board description; a name of no known form is returned unchanged,
// and an empty one becomes "unknown device".
TEST(FileOperationsHardware, NamesTheBoardBehindEachDevice)
{
    struct Case {
        const char* device;
        const char* hw;
    } cases[] = {
        {"0_Device", "0_Device (ZELT XDMA SDR (id=0))"},
        {"3_Device", "3_Device (ZELT XDMA SDR (id=3))"},
        {"1_自回环模式", "1_自回环模式 (software loopback)"},
        {"回放: /data/x", "回放: /data/x (playback of a recording)"},
        {"something else", "something else"},
        {"", "unknown device"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileOperations::hardwareDescription(QString::fromUtf8(c.device)), c.hw) << c.device;
}

TEST_F(FileCommands, TooLittleRoomIsToldInABoxAndRecordsNothing)
{
    // 1000 bytes free is far below one 8388608-byte file, so the batch is refused: one box, one
    // stderr line and no batch folder.
    window->fileOperations()->setFreeSpaceProbe([](const std::string&) { return std::optional<std::uint64_t>(1000); });
    ASSERT_TRUE(receiveOneBlock());
    ModalDismisser dismisser;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ui().saveButton->click();
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(dismisser.titles.size(), 1);
    EXPECT_EQ(dismisser.titles[0], QStringLiteral("保存失败"));
    EXPECT_TRUE(dismisser.texts[0].contains(QStringLiteral("磁盘剩余空间不足")));
    EXPECT_NE(err.find("磁盘空间不足"), std::string::npos);
    EXPECT_TRUE(batches().isEmpty());
}

TEST_F(FileCommands, NothingReceivedFromTheDeviceRefusesTheBatch)
{
    // The operator is told in a box; a slave's save command only in a line.
    struct Case {
        FileOperations::SaveRequest request;
        int boxes;
    };
    // Runs before receiveOneBlock, so the idle loopback's block from SetUp alone does not count as
    // received. Operator and Peer requests differ only in the box; each prints exactly one refusal
    // line to stderr and creates no batch.
    for (const Case& c : {Case{FileOperations::SaveRequest::Operator, 1}, Case{FileOperations::SaveRequest::Peer, 0}}) {
        ModalDismisser dismisser;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        window->fileOperations()->saveDataFiles(c.request);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(dismisser.titles.size(), c.boxes);
        if (c.boxes == 1) {
            EXPECT_EQ(dismisser.titles[0], QStringLiteral("保存失败"));
            EXPECT_TRUE(dismisser.texts[0].contains(QStringLiteral("尚未收到任何数据"))) << dismisser.texts[0].toStdString();
        }
        EXPECT_EQ(count(err, "尚未收到任何数据，本批次未保存"), 1u) << err;
        EXPECT_TRUE(batches().isEmpty());
    }

    // Once the device has delivered, the same request records.
    ASSERT_TRUE(receiveOneBlock());
    // Cancels at the first tick where the dialog exists, so the test ends quickly; the batch
    // folder is made all the same.
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("saveProgressDialog")))
            dialog->cancel();
    });
    canceller.start(5);
    testing::internal::CaptureStdout();
    window->fileOperations()->saveDataFiles(FileOperations::SaveRequest::Peer);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(batches().size(), 1);
}

TEST_F(FileCommands, ABatchWithFailedFilesEndsWithAWarningAndTheCountWritten)
{
    ASSERT_TRUE(receiveOneBlock());
    // The batch folder goes away after the second file, as when the disk or
    // the folder fails under a running batch.
    // The progress dialog is modal too: only message boxes are closed here.
    QTimer remover;
    bool removed = false;
    QStringList titles, texts;
    // Every 1 ms, any message box in front is recorded and rejected, which closes the warning the
    // batch shows at its end. Otherwise, once the dialog reaches 8, the batch folder is removed,
    // and only once.
    QObject::connect(&remover, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            titles << box->windowTitle();
            texts << box->text();
            box->reject();
            return;
        }
        auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("saveProgressDialog"));
        if (removed || !dialog || dialog->value() < 8 || batches().isEmpty())
            return;
        removed = QDir(scratch.filePath(QStringLiteral("data/") + batches().front())).removeRecursively();
    });
    remover.start(1);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ui().saveButton->click();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    remover.stop();
    ASSERT_TRUE(removed);

    // A batch is 25 files; the two captures are the files written and the files failed, which must
    // add up to 25.
    const QRegularExpression written(QStringLiteral("25 个文件中写入了 (\\d+) 个，(\\d+) 个失败"));
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0], QStringLiteral("保存未完成"));
    const QRegularExpressionMatch box = written.match(texts[0]);
    ASSERT_TRUE(box.hasMatch()) << texts[0].toStdString();
    // Each written file prints one stored line, so their count is the written count; at least two
    // were written before the folder went away.
    const int stored = static_cast<int>(count(out, "文件已存储到"));
    EXPECT_GE(stored, 2);
    EXPECT_EQ(box.captured(1).toInt(), stored);
    EXPECT_EQ(box.captured(2).toInt(), 25 - stored);
    // Every file after the removal fails to open and reports one line of its own.
    EXPECT_EQ(static_cast<int>(count(err, "无法打开文件: ")), 25 - stored);
    // The same summary is printed to stderr as well as shown in the box.
    EXPECT_TRUE(written.match(QString::fromStdString(err)).hasMatch()) << err;
    // No completion line follows a batch with failures.
    EXPECT_EQ(out.find("保存完成"), std::string::npos) << out;
}

TEST_F(FileCommands, ClearingKeepsBatchFoldersWhole)
{
    // A batch-shaped folder holding one file, next to two loose files of different types.
    ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("data/20250220_164345_007")));
    touch(scratch.filePath(QStringLiteral("data/loose1.bin")));
    touch(scratch.filePath(QStringLiteral("data/loose2.txt")));
    touch(scratch.filePath(QStringLiteral("data/20250220_164345_007/data_20250220_164345_010_idx0.bin")));

    testing::internal::CaptureStdout();
    ui().dataclearButton->click();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Only the batch folder is left: loose files go whatever their extension, and the batch folder
    // keeps its file.
    EXPECT_EQ(QDir(scratch.filePath(QStringLiteral("data"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("20250220_164345_007")});
    EXPECT_TRUE(QFileInfo::exists(
        scratch.filePath(QStringLiteral("data/20250220_164345_007/data_20250220_164345_010_idx0.bin"))));

    // Clearing an empty data folder says nothing either.
    testing::internal::CaptureStdout();
    // A second click finds nothing to remove and prints nothing to either stream.
    testing::internal::CaptureStderr();
    ui().dataclearButton->click();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(FileCommands, EmptyingTheTrashRemovesEverythingAndReportsSuccessEvenWhenEmpty)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // HOME points at a temporary folder for both clicks, so the trash emptied is the one built
    // here under .local/share/Trash, with its files and info parts; HOME is restored afterwards.
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    const QDir trash(home.filePath(QStringLiteral(".local/share/Trash")));
    ASSERT_TRUE(trash.mkpath(QStringLiteral("files/folder/inner")));
    ASSERT_TRUE(trash.mkpath(QStringLiteral("info")));
    touch(trash.filePath(QStringLiteral("files/a.bin")));
    // A hidden entry and a nested folder as well, to check that these go too.
    touch(trash.filePath(QStringLiteral("files/.hidden")));
    touch(trash.filePath(QStringLiteral("files/folder/inner/b")));
    touch(trash.filePath(QStringLiteral("info/a.bin.trashinfo")));

    std::string outputs[2];
    // Clicked twice: the second click finds the trash already empty and must still report success.
    for (std::string& out : outputs) {
        testing::internal::CaptureStdout();
        ui().trashEmptyButton->click();
        out = testing::internal::GetCapturedStdout();
    }
    qputenv("HOME", previousHome);

    // The files folder itself is kept and only emptied; the Hidden flag makes the emptiness checks
    // count dot-files.
    EXPECT_TRUE(trash.exists(QStringLiteral("files")));
    EXPECT_TRUE(QDir(trash.filePath(QStringLiteral("files"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(QDir(trash.filePath(QStringLiteral("info"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(outputs[0], "Trash cleared successfully.\n");
    EXPECT_EQ(outputs[1], "Trash cleared successfully.\n");
}

TEST_F(FileCommands, PlaybackStopsReceptionAndReceiveEndsItForTheDeviceInTheBox)
{
    // Receiving first, so the playback click can be seen to stop it.
    ui().receiveButton->click();
    ASSERT_TRUE(window->isReceiving());

    // The real dialog, dismissed: reception still stops, nothing is played.
    {
        ModalDismisser dismisser;
        testing::internal::CaptureStdout();
        // The real folder dialog opens and is dismissed by the dismisser, which records its title.
        ui().playbackButton->click();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(dismisser.titles.size(), 1);
        EXPECT_EQ(dismisser.titles[0], QStringLiteral("选择回放数据文件夹"));
    }
    EXPECT_FALSE(window->isReceiving());
    EXPECT_EQ(ui().receiveButton->text(), QStringLiteral("接收"));
    EXPECT_FALSE(window->runtimeController()->isPlayingBack());

    QTemporaryDir recording;
    ASSERT_TRUE(recording.isValid());
    const Samples echo = echoOfTheStandardTrain();
    // One block of the standard echo, with its target at range bin 37 and 937.5 Hz, in a file
    // named like a batch's first index.
    ASSERT_TRUE(writeSampleFile(
        recording.filePath(QStringLiteral("data_20250220_164345_007_idx0.bin")).toStdString(), echo));
    QString startedIn;
    // From here on, the chooser returns the recording folder without a dialog and records the
    // folder it was asked to start in, checked as ./data below.
    window->fileOperations()->setFolderChooser([&](QWidget*, const QString& caption, const QString& start) {
        EXPECT_EQ(caption, QStringLiteral("选择回放数据文件夹"));
        startedIn = start;
        return recording.path();
    });
    testing::internal::CaptureStdout();
    ui().playbackButton->click();
    ASSERT_TRUE(window->runtimeController()->isPlayingBack());
    // The window is showing the recording when its excerpt matches the file at sample 100 and the
    // map's strongest range bin is 37; the result is checked only after playback has ended.
    const bool showed = waitUntil([&] {
        return !window->latestFrame().excerpt.empty() && window->latestFrame().excerpt[100] == echo[100] &&
               strongestRangeBin(window->latestFrame()) == 37;
    });
    // The detection page draws the target's marker and lists it on "目标",
    // both from the frame the map is drawn from.
    ui().tabWidget_main->setCurrentIndex(2);
    ui().tabWidget_detect->setCurrentWidget(ui().tab_targets);
    // Redraws at once for the chosen page instead of waiting for the plot timer.
    window->updatePlot();
    const RadarFrame& frame = window->plots()->frame();
    ASSERT_EQ(frame.detections.size(), 1u);
    EXPECT_EQ(frame.detections[0].rangeBin, 37);
    EXPECT_EQ(window->plots()->detectionMarkers()->dataCount(), 1);
    ASSERT_EQ(ui().targetTable->rowCount(), 1);
    // The range column reads bin 37 × 4.8794, about 180.5, within 5.
    EXPECT_NEAR(ui().targetTable->item(0, 1)->text().toDouble(), 37 * 4.8794, 5.0);
    // The speed column follows v = fd·c / (2f), with fd 937.5 Hz and f 2600e6: 937.5 × 299792458 /
    // 5.2e9 ≈ 54.05, within 1.
    EXPECT_NEAR(ui().targetTable->item(0, 2)->text().toDouble(), 937.5 * 299792458.0 / (2 * 2600e6), 1.0);

    // Receive ends playback and resumes reception on the device chosen in deviceSel.
    ui().receiveButton->click();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(startedIn, QStringLiteral("./data"));
    EXPECT_TRUE(showed) << "the recorded target reaches the window's range-Doppler map, without a transmission";
    EXPECT_FALSE(window->runtimeController()->isPlayingBack());
    EXPECT_TRUE(window->isReceiving());
    EXPECT_EQ(ui().receiveButton->text(), QStringLiteral("停止接收"));
    EXPECT_EQ(window->runtimeController()->currentDevice(), ui().deviceSel->currentText());
    EXPECT_NE(out.find("[回放] 开始回放"), std::string::npos);
    EXPECT_NE(out.find("[回放] 回放结束"), std::string::npos);
    // Stops reception before TearDown closes the window.
    ui().receiveButton->click();
}

TEST_F(FileCommands, TheFirstFileOfABatchTurnsIntoTheMapTheWindowShowed)
{
    // A transmission sets the matched filter; nothing is received, so the
    // block handed to the runtime below stays its newest.
    testing::internal::CaptureStdout();
    // Transmission is on for the save and off again afterwards, and reception is never started.
    ui().sendButton->click();
    const Samples train = standardLfmPulseTrain();
    const Samples echo = echoOfTheStandardTrain();
    QMetaObject::invokeMethod(window->runtimeController(), "getLoopRxData", Qt::QueuedConnection,
                              Q_ARG(std::vector<std::complex<float>>, echo));
    const bool shown = waitUntil([&] {
        return !window->latestFrame().excerpt.empty() && window->latestFrame().excerpt[100] == echo[100];
    });
    // The map as shown, kept before saving so that the offline result is compared with what the
    // operator saw.
    const RDResult showed = rdResultFromViews(window->latestFrame().views);

    QTimer canceller;
    cancelAfterFourFiles(canceller, window.get());
    // Records index 0, then the four-file canceller stops the batch.
    ui().saveButton->click();
    canceller.stop();
    ui().sendButton->click();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(shown);

    ASSERT_EQ(batches().size(), 1);
    const QDir batch(scratch.filePath(QStringLiteral("data/") + batches().front()));
    const QStringList files = batch.entryList({QStringLiteral("*_idx0.bin")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // What zelt-rd does with a capture file and the standard train.
    Samples recorded;
    std::string error;
    // Reads 1048576 samples, one block, and the file must hold the echo exactly as it was handed
    // in.
    ASSERT_TRUE(readSampleFile(batch.filePath(files[0]).toStdString(), 1048576, recorded, error)) << error;
    EXPECT_TRUE(recorded == echo);
    RangeDopplerProcessor processor;
    const RDResult offline = processor.process(recorded, prepareRangeDopplerReferences(train));

    ASSERT_EQ(offline.rdMap.size(), showed.rdMap.size());
    double worst = 0.0;
    // Compares every cell. A cell that is non-finite on both sides is skipped, since the
    // difference of two infinities is not a number; one finite and one infinite side gives an
    // infinite difference and fails.
    for (int r = 0; r < offline.rdMap.size(); ++r)
        for (int d = 0; d < offline.rdMap[r].size(); ++d) {
            const double a = offline.rdMap[r][d], b = showed.rdMap[r][d];
            if (std::isfinite(a) || std::isfinite(b))
                worst = std::max(worst, std::abs(a - b));
        }
    // The maps, in dB, must agree within 0.001.
    EXPECT_LT(worst, 1e-3) << "dB";
    EXPECT_EQ(strongestRangeBin(offline), 37);
}

TEST(FileOperationsStamp, IsTheLocalTimeToTheSecond)
{
    // Eight digits, an underscore and six digits, with nothing else.
    const QString stamp = QString::fromStdString(FileOperations::getCurrentTimestamp());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}_\\d{6}$")).match(stamp).hasMatch()) << stamp.toStdString();
}

}  // namespace
