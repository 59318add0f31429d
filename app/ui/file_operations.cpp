#include "file_operations.h"

#include "channel_extract.h"
#include "logcontrol.h"
#include "saved_log.h"

#include "batch_stamp.h"
#include "runtime.h"
#include "stream_cursor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSpinBox>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs the event loop for `ms` instead of sleeping, so the dialog repaints,
// its cancel button answers and the plots go on between files.
void responsivePause(int ms)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    for (qint64 left = ms - clock.elapsed(); left > 0; left = ms - clock.elapsed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(left));
}

// Writes on a thread of its own while this thread runs its event loop, so
// the GUI thread spends on a file only the copy of the block. The writer
// touches nothing but its own copy and the file.
void writeOffThread(const std::function<void()>& write)
{
    QEventLoop loop;
    std::thread writer([&] {
        write();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    writer.join();
}

// Removes every entry inside `dir` (not `dir` itself); true when all went.
// A missing `dir` holds nothing to remove.
bool removeContents(const fs::path& dir)
{
    std::error_code ec;
    if (!fs::exists(dir, ec))
        return !ec;
    bool ok = true;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
        if (removeError) {
            std::cerr << "无法删除: " << it->path().string() << ": " << removeError.message() << std::endl;
            ok = false;
        }
    }
    if (ec) {
        std::cerr << "无法读取目录: " << dir.string() << ": " << ec.message() << std::endl;
        ok = false;
    }
    return ok;
}

}  // namespace

FileOperations::FileOperations(QWidget* dialogParent, Runtime* runtime, const QString& dataRoot)
    : dialogParent(dialogParent), runtime(runtime), dataRoot(dataRoot), recorder(dataRoot.toStdString())
{
}

void FileOperations::saveDataFiles(SaveRequest request)
{
    if (recorder.isRecording()) {
        // The status poll runs inside the batch's pauses; a nested batch would
        // hold the first one up and could nest again.
        std::cout << "正在保存上一批次，本次保存请求已忽略" << std::endl;
        return;
    }
    // The runtime starts with a block of zeros; 25 files of it would pass for
    // a recording of a quiet scene.
    if (!runtime || !runtime->hasBlockFromCurrentSource()) {
        const QString device = runtime ? runtime->currentDevice() : QString();
        const QString text = QStringLiteral("当前设备%1尚未收到任何数据，本批次未保存。请先开始接收。")
                                 .arg(device.isEmpty() ? QString() : QStringLiteral(" ") + device + QStringLiteral(" "));
        std::cerr << "[保存] " << text.toStdString() << std::endl;
        if (request == SaveRequest::Operator)
            QMessageBox::warning(dialogParent, QStringLiteral("保存失败"), text);
        return;
    }

    std::unique_ptr<QProgressDialog> dialog;
    BatchHooks hooks;
    hooks.newestBlock = [this](std::vector<std::complex<float>>& block) {
        if (runtime)
            runtime->copyRxData(block);
        else
            block.clear();
    };
    // Asked for only while the device delivers every channel, so a
    // single-channel device is not refused for want of room for eight.
    if (allChannelsBox && allChannelsBox->isChecked() && runtime->newestArrayBlock()) {
        hooks.newestChannels = [this](std::array<std::vector<std::complex<float>>, NUM_CHANNELS>& channels) {
            const ArrayBlockPtr block = runtime ? runtime->newestArrayBlock() : nullptr;
            if (!block)
                return false;
            for (std::size_t c = 0; c < NUM_CHANNELS; ++c) {
                if (block->isCs16())
                    convertBoardBlock(block->cs16[c], channels[c], RX_BLOCK_SAMPLES);
                else
                    channels[c] = block->cf32[c];
            }
            return true;
        };
    }
    // The window may close inside a pause; its runtime goes with it.
    const auto runtimeGone = [this, hadRuntime = !runtime.isNull()] { return hadRuntime && runtime.isNull(); };
    hooks.freeBytes = freeSpace;
    // The dialog opens once the batch directory exists: a refused batch shows
    // its warning box alone.
    hooks.started = [&] {
        dialog = std::make_unique<QProgressDialog>(QStringLiteral("正在保存文件..."), QStringLiteral("取消"), 0, 100,
                                                   dialogParent);
        dialog->setObjectName(QStringLiteral("saveProgressDialog"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setMinimumDuration(0);
        // Held at 100 until closed below, rather than reset when the last file lands.
        dialog->setAutoReset(false);
        dialog->setAutoClose(false);
        dialog->setValue(0);
    };
    hooks.cancelRequested = [&] { return (dialog && dialog->wasCanceled()) || runtimeGone(); };
    hooks.progress = [&](int percent) {
        if (dialog)
            dialog->setValue(percent);
    };
    hooks.pause = [this] { responsivePause(pauseMs); };
    hooks.describe = [this](sigmf::Recording& meta) { describeRecording(meta); };
    hooks.runWrite = writeOffThread;

    const BatchResult result = recorder.record(hooks);
    if (dialog) {
        dialog->setValue(100);
        dialog->close();
    }
    if (result.outcome == BatchOutcome::NoSpace || result.outcome == BatchOutcome::NoDirectory)
        QMessageBox::warning(dialogParent, QStringLiteral("保存失败"), QString::fromStdString(result.operatorMessage));
    else if (result.failedFiles > 0)
        QMessageBox::warning(dialogParent, QStringLiteral("保存未完成"), QString::fromStdString(result.operatorMessage));
}

std::string FileOperations::hardwareDescription(const QString& deviceName)
{
    // Board k is "k_Device"; kovra labels it "ZELT XDMA SDR (id=k)".
    static const QRegularExpression board(QStringLiteral("^(\\d+)_Device$"));
    const QRegularExpressionMatch m = board.match(deviceName);
    QString label;
    if (m.hasMatch())
        label = QStringLiteral("ZELT XDMA SDR (id=%1)").arg(m.captured(1));
    else if (deviceName.contains(QStringLiteral("自回环")))
        label = QStringLiteral("software loopback");
    else if (deviceName.startsWith(QStringLiteral("回放")))
        label = QStringLiteral("playback of a recording");
    if (deviceName.isEmpty())
        return "unknown device";
    return (label.isEmpty() ? deviceName : deviceName + QStringLiteral(" (") + label + QLatin1Char(')')).toStdString();
}

void FileOperations::describeRecording(sigmf::Recording& meta) const
{
    if (runtime) {
        meta.hw = hardwareDescription(runtime->currentDevice());
        const int boardChannel = runtime->boardRxChannel();
        // The loopback device has no channels of its own; the box's choice
        // is still what the operator recorded with.
        meta.rx_channel = boardChannel >= 0 ? boardChannel : runtime->rx_channel;
    }
    if (frequencyField)
        meta.frequency_hz = double(frequencyField->value()) * 1e6;
    if (detectionsSource)
        meta.detections = detectionsSource();
}

void FileOperations::clearDataFiles()
{
    const fs::path root(dataRoot.toStdString());
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::cout << "[INFO] 数据目录不存在，无需清理: " << root.string() << std::endl;
        return;
    }
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind) || it->is_symlink(kind))
            continue;
        std::error_code removeError;
        fs::remove(it->path(), removeError);
        if (removeError)
            std::cerr << "[ERROR] 无法删除文件: " << it->path().string() << ": " << removeError.message() << std::endl;
    }
    if (ec)
        std::cerr << "[ERROR] 无法读取数据目录: " << root.string() << ": " << ec.message() << std::endl;
}

void FileOperations::clearTrash()
{
    QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    if (home.isEmpty())
        home = QDir::homePath();
    const fs::path trash = fs::path(home.toStdString()) / ".local" / "share" / "Trash";
    const bool filesCleared = removeContents(trash / "files");
    const bool infoCleared = removeContents(trash / "info");
    if (filesCleared && infoCleared)
        std::cout << "Trash cleared successfully." << std::endl;
    else
        std::cerr << "Failed to clear trash." << std::endl;
}

QString FileOperations::selectPlaybackFolder()
{
    const QString caption = QCoreApplication::translate("FileOperations", "选择回放数据文件夹");
    QString folder;
    if (folderChooser) {
        folder = folderChooser(dialogParent, caption, dataRoot);
    } else {
        folder = QFileDialog::getExistingDirectory(dialogParent, caption, dataRoot,
                                                   QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    }
    if (!folder.isEmpty())
        qDebug() << "选择的子路径:" << folder;
    return folder;
}

std::string FileOperations::getCurrentTimestamp()
{
    return secondsStamp(std::chrono::system_clock::now());
}

void FileOperations::setLogConsoles(const LogControl* coutLog, const LogControl* cerrLog)
{
    this->coutLog = coutLog;
    this->cerrLog = cerrLog;
}

void FileOperations::saveLogFile()
{
    const QString fileName =
        saveNameChooser ? saveNameChooser(dialogParent)
                        : QFileDialog::getSaveFileName(dialogParent, QStringLiteral("Save Log"), QString(),
                                                       QStringLiteral("Text Files (*.txt)"));
    if (fileName.isEmpty())
        return;
    writeSavedLog(fileName, coutLog ? coutLog->getLogs() : QList<LogEntry>(),
                  cerrLog ? cerrLog->getLogs() : QList<LogEntry>());
}

void FileOperations::extractChannelData()
{
    extract_channel_data(channelField ? channelField->text() : QString());
}
