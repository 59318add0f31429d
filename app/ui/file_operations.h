#pragma once
// The window's file commands: recording a batch of capture files with a
// progress dialog, clearing loose files from the data folder, emptying the
// desktop trash, choosing a playback folder, and the time stamp they share.
// The recording itself is BatchRecorder's; this class gives it the runtime's
// newest block, the dialog and the pauses.
//
// Threads: GUI thread only.

#include "batch_recorder.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class LogControl;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class QWidget;
class Runtime;

class FileOperations {
public:
    using FolderChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;
    using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::string& dir)>;

    // `dialogParent` parents the dialogs and boxes; `runtime` supplies the
    // newest block. Neither is owned; a batch ends early when the runtime
    // goes (the window closed during it).
    FileOperations(QWidget* dialogParent, Runtime* runtime, const QString& dataRoot = QString::fromUtf8(data_path));

    // Who asked for a batch: the operator at this window, or the master's
    // save command on a slave (nobody may be there to close a box).
    enum class SaveRequest { Operator, Peer };

    // Records one batch (25 files) from the runtime's newest block, with the
    // window-modal dialog "正在保存文件..." that can cancel it. The window
    // stays responsive between and within files; a save request arriving
    // meanwhile (a peer's save command through the status poll) is said on
    // standard output and dropped. Refusals (no room, no directory) are told
    // in a warning box and on standard error, and so is a batch some of
    // whose files could not be written. A batch is refused when nothing has
    // been received from the current device since it became current: on
    // standard error, and in a warning box when the operator asked.
    void saveDataFiles(SaveRequest request = SaveRequest::Operator);
    bool isSaving() const { return recorder.isRecording(); }

    // Deletes the regular files directly inside the data folder; batch
    // folders and everything in them stay.
    void clearDataFiles();
    // Empties "$HOME/.local/share/Trash/files" and ".../info".
    void clearTrash();
    // Asks for a folder under the data folder; returns it, or an empty
    // string when the operator cancels.
    QString selectPlaybackFolder();
    // Asks for a file ("Save Log", "Text Files (*.txt)") and writes both
    // consoles' entries there, interleaved by time; a cancelled dialog or a
    // file that cannot be opened writes nothing and says nothing.
    void saveLogFile();
    // The consoles saveLogFile reads; either may be null (no entries).
    void setLogConsoles(const LogControl* coutLog, const LogControl* cerrLog);
    // The channel named in the channel field (decimal; otherwise channel 0)
    // of every divided result file in "Result_Div_r", each into "Result_Div".
    // No window action calls it.
    void extractChannelData();
    void setChannelField(const QLineEdit* field) { channelField = field; }
    // The "频率" box (MHz) whose value each capture file's metadata gives as
    // its centre frequency; without it the metadata names none.
    void setFrequencyField(const QSpinBox* field) { frequencyField = field; }
    // The box that asks for every receive channel: checked, a batch records
    // the eight channels of the newest block (eight files per index, see
    // BatchRecorder) while the current device delivers them, and the
    // selected channel alone otherwise. Unset or unchecked: the selected
    // channel alone.
    void setAllChannelsBox(const QCheckBox* box) { allChannelsBox = box; }
    // The detections of the frame a capture file holds, for its metadata's
    // annotations; asked once per file on the GUI thread. Unset: none.
    using DetectionsSource = std::function<std::vector<sigmf::Detection>()>;
    void setDetectionsSource(DetectionsSource source) { detectionsSource = std::move(source); }
    // What the metadata says of the recording's source, from the runtime's
    // current device, its receive channel and the frequency box: core:hw,
    // core:frequency, zelt:rx_channel, and the detections.
    void describeRecording(sigmf::Recording& meta) const;
    // A device name of the listing with its board: "0_Device (ZELT XDMA SDR (id=0))",
    // "1_自回环模式 (software loopback)".
    static std::string hardwareDescription(const QString& deviceName);
    // The current local time as "%Y%m%d_%H%M%S".
    static std::string getCurrentTimestamp();

    // Seams for tests: the folder dialog, the free-space figure, and the
    // pause between files (100 ms by default).
    void setFolderChooser(FolderChooser chooser) { folderChooser = std::move(chooser); }
    void setFreeSpaceProbe(FreeSpaceProbe probe) { freeSpace = std::move(probe); }
    void setPauseMs(int ms) { pauseMs = ms; }
    using SaveNameChooser = std::function<QString(QWidget* parent)>;
    void setSaveNameChooser(SaveNameChooser chooser) { saveNameChooser = std::move(chooser); }

private:
    QWidget* dialogParent;
    QPointer<Runtime> runtime;
    QString dataRoot;
    BatchRecorder recorder;
    FolderChooser folderChooser;
    FreeSpaceProbe freeSpace;
    int pauseMs = 100;
    SaveNameChooser saveNameChooser;
    const LogControl* coutLog = nullptr;
    const LogControl* cerrLog = nullptr;
    const QLineEdit* channelField = nullptr;
    const QSpinBox* frequencyField = nullptr;
    const QCheckBox* allChannelsBox = nullptr;
    DetectionsSource detectionsSource;
};
