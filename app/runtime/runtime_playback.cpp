#include "runtime.h"

#include "block_source.h"
#include "playback_source.h"
#include "waveform.h"

#include <iostream>

bool Runtime::startPlayback(const QString& folder)
{
    const PlaybackSource::FolderScan scan = PlaybackSource::scanFolder(folder);
    for (const QString& line : scan.problems)
        std::cerr << line.toStdString() << std::endl;
    if (scan.files.isEmpty())
        return false;

    stopPlayback(currentDeviceIndex());
    // A recording made before this run's first transmission still needs the
    // matched filter of the pulse the system transmits; one period of the
    // standard train is all the references read.
    useReferencesUntilSent(generate_lfm_pulse_train(waveform::kSampleRate, waveform::kStartFrequency,
                                                    waveform::kStopFrequency, waveform::kPulseWidth,
                                                    waveform::kPulsePeriod, 1));
    auto playback = std::make_unique<PlaybackSource>(QStringLiteral("回放: ") + folder, folder, scan.files);
    // An eight-channel recording shows the channel the box has chosen.
    playback->setRxChannel(rx_channel);
    const int index = addSource(std::move(playback));
    if (!selectDevice(index) || currentDeviceIndex() != index) {
        removeSource(index);
        return false;
    }
    playback_index = index;
    startReceive();
    return true;
}

bool Runtime::stopPlayback(int resumeIndex)
{
    if (playback_index < 0)
        return false;
    const int index = playback_index;
    playback_index = -1;
    // removeSource stops the playback's directions on the way to the
    // loopback device; the operator's device follows.
    removeSource(index);
    if (resumeIndex >= 0 && resumeIndex < index)
        selectDevice(resumeIndex);
    return true;
}

BlockSource* Runtime::playbackSource() const
{
    return playback_index >= 0 ? sources[static_cast<std::size_t>(playback_index)].get() : nullptr;
}
