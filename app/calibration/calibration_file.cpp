/*
 * Reads and writes a ChannelCalibration as JSON text. toJson builds the text; save validates it
 * and writes it through QSaveFile; load reads at most 64 KiB of a file and hands it to parse.
 * parse checks each field in turn and returns at the first failure through refuse. A Loaded
 * therefore holds either a calibration that passed validateCalibration and the frequency check, or
 * identity with a one-line error naming the file. The key strings are shared by the writer and the
 * reader, so renaming a key changes both sides at once.
 */
#include "calibration_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace calibration_file {

namespace {

const QString kCentre = QStringLiteral("centre_frequency_hz");
const QString kMade = QStringLiteral("made");
const QString kChannels = QStringLiteral("channels");
const QString kGain = QStringLiteral("gain_db");
const QString kPhase = QStringLiteral("phase_deg");

// Every failing path ends here, so ok stays false and calibration is identity; the error starts
// with the name, e.g. "/x/rx.json: no such file".
Loaded refuse(const std::string& name, const std::string& why)
{
    Loaded out;
    out.calibration = ChannelCalibration::identity();
    out.error = name + ": " + why;
    return out;
}

// Hertz shown as megahertz to three places: 2600000000 gives "2600.000 MHz"; snprintf truncates
// rather than overruns the buffer if a value prints longer.
std::string megahertz(double hz)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f MHz", hz / 1e6);
    return text;
}

}  // namespace

std::string defaultPath(Side side)
{
    // The folder may not exist yet; save creates it with mkpath.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString file = side == Side::Receive ? QStringLiteral("receive_calibration.json")
                                               : QStringLiteral("transmit_calibration.json");
    return QDir(folder).filePath(file).toStdString();
}

std::string toJson(const ChannelCalibration& c)
{
    QJsonArray channels;
    for (int ch = 0; ch < NUM_CHANNELS; ++ch) {
        QJsonObject entry;
        entry.insert(kGain, c.gainDb[ch]);
        entry.insert(kPhase, c.phaseDeg[ch]);
        channels.append(entry);
    }
    // Qt::ISODate drops milliseconds, so the file holds made to the whole second in UTC, as the
    // reader expects.
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(c.made.time_since_epoch()).count();
    QJsonObject root;
    root.insert(kCentre, c.centreFrequencyHz);
    root.insert(kMade, QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate));
    root.insert(kChannels, channels);
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

std::string save(const std::string& path, const ChannelCalibration& calibration)
{
    // Validation comes before the disk is touched, so a calibration that fails it never replaces a
    // good file.
    const std::string problem = validateCalibration(calibration);
    if (!problem.empty())
        return path + ": not saved, " + problem;
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (!QDir().mkpath(info.absolutePath()))
        return path + ": cannot create the folder " + info.absolutePath().toStdString();
    // QSaveFile writes a temporary file and renames it over path only on commit; any early return
    // discards the temporary file and leaves the old file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return path + ": " + out.errorString().toStdString();
    const std::string text = toJson(calibration);
    // The || short-circuits, so commit is reached only after the whole text was written; a short
    // write returns without committing.
    if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !out.commit())
        return path + ": " + out.errorString().toStdString();
    return {};
}

Loaded parse(const std::string& text, const std::string& name, double expectedCentreHz, double toleranceHz)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    // The offset is the byte of text where parsing stopped, so a file cut short reports an offset
    // near its end.
    if (error.error != QJsonParseError::NoError)
        return refuse(name, "not JSON (" + error.errorString().toStdString() + " at byte " +
                                std::to_string(error.offset) + ")");
    if (!doc.isObject())
        return refuse(name, "not a calibration (no JSON object)");
    const QJsonObject root = doc.object();

    ChannelCalibration c;
    const QJsonValue centre = root.value(kCentre);
    // The negated comparison refuses zero and negative values, and a missing key, whose value is
    // not a double.
    if (!centre.isDouble() || !(centre.toDouble() > 0.0))
        return refuse(name, "no centre frequency");
    c.centreFrequencyHz = centre.toDouble();

    // The clock's time points span a few centuries around 1970 (nanosecond
    // ticks in 64 bits); a time outside them cannot be held, and was never
    // the time of a measurement.
    const double maxMs = static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::duration::max()).count());
    // made takes two forms: an ISO 8601 string, or seconds since 1970 rounded to milliseconds,
    // e.g. 1700000000.25 becomes 1700000000250 ms.
    double madeMs = 0.0;
    const QJsonValue made = root.value(kMade);
    if (made.isString()) {
        const QDateTime t = QDateTime::fromString(made.toString(), Qt::ISODate);
        if (!t.isValid())
            return refuse(name, "the time it was made is not an ISO 8601 time");
        madeMs = static_cast<double>(t.toMSecsSinceEpoch());
    } else if (made.isDouble() && std::isfinite(made.toDouble())) {
        madeMs = std::round(made.toDouble() * 1000.0);
    } else {
        return refuse(name, "no time it was made");
    }
    // Checked in double before the cast to long long, so an enormous number cannot overflow the
    // conversion; with nanosecond ticks maxMs is about 9.2e12 ms, roughly 292 years either side of
    // 1970.
    if (!(std::abs(madeMs) < maxMs))
        return refuse(name, "the time it was made is out of range");
    c.made = std::chrono::system_clock::time_point(std::chrono::milliseconds(static_cast<long long>(madeMs)));

    const QJsonValue channelsValue = root.value(kChannels);
    if (!channelsValue.isArray() || channelsValue.toArray().size() != NUM_CHANNELS)
        return refuse(name, "eight channels are needed");
    const QJsonArray channels = channelsValue.toArray();
    for (int ch = 0; ch < NUM_CHANNELS; ++ch) {
        // A non-object entry becomes an empty object, and its missing keys then fail the isDouble
        // check below.
        const QJsonObject entry = channels.at(ch).toObject();
        const QJsonValue gain = entry.value(kGain), phase = entry.value(kPhase);
        if (!gain.isDouble() || !phase.isDouble())
            return refuse(name, "channel " + std::to_string(ch) + " lacks its gain_db or phase_deg");
        c.gainDb[ch] = gain.toDouble();
        c.phaseDeg[ch] = phase.toDouble();
    }
    // The same check save applies, so a file that save would refuse is refused on reading too.
    const std::string problem = validateCalibration(c);
    if (!problem.empty())
        return refuse(name, problem);
    // Only a positive expectedCentreHz enables this check. For example, a file made at 2600 MHz
    // with the radar at 2602 MHz is 2e6 Hz away, more than the default 1e6, and is refused.
    if (expectedCentreHz > 0.0 && std::abs(c.centreFrequencyHz - expectedCentreHz) > toleranceHz)
        return refuse(name, "made at " + megahertz(c.centreFrequencyHz) + ", the radar is at " +
                                megahertz(expectedCentreHz));
    Loaded out;
    out.ok = true;
    out.calibration = c;
    return out;
}

Loaded load(const std::string& path, double expectedCentreHz, double toleranceHz)
{
    QFile file(QString::fromStdString(path));
    // Checked apart from open so that the message says "no such file" rather than the platform's
    // open error.
    if (!file.exists())
        return refuse(path, "no such file");
    if (!file.open(QIODevice::ReadOnly))
        return refuse(path, file.errorString().toStdString());
    // A calibration is a few hundred bytes; anything far larger is not one.
    constexpr qint64 kLargest = 64 * 1024;
    // read is bounded at kLargest + 1 bytes even if the file grows after this check; a file cut
    // short still reaches parse and is refused there as not JSON.
    if (file.size() > kLargest)
        return refuse(path, "too large for a calibration");
    const QByteArray bytes = file.read(kLargest + 1);
    return parse(bytes.toStdString(), path, expectedCentreHz, toleranceHz);
}

}  // namespace calibration_file
