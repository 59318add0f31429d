/*
 * Builds and parses the SigMF metadata and collection files that sit beside capture files,
 * including the "zelt" namespace fields described in the header. toJson turns a Recording into one
 * global object, one capture and one annotation per detection. writeMeta hands that text to a
 * QSaveFile, and readMeta walks the same keys back into a Recording, skipping keys it does not
 * know. The anonymous helpers convert strings and pull typed values out of QJsonObject, giving
 * nullopt or failure for values of the wrong JSON type. writeCollection hashes the bytes of
 * metadata files already on disk, so those files must be written first, and a later rewrite of one
 * no longer matches its recorded hash.
 */
#include "sigmf_meta.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <regex>

namespace sigmf {

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Prefixes a key with the extension namespace: with kNamespace "zelt", ns("range_m") gives
// "zelt:range_m".
QString ns(const char* key)
{
    return QString::fromLatin1(kNamespace) + QLatin1Char(':') + QLatin1String(key);
}

// An absent value becomes JSON null, so the key is still written.
QJsonValue optionalNumber(const std::optional<double>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonObject waveformObject(const Waveform& w)
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), q(w.type));
    o.insert(QStringLiteral("pri_samples"), qint64(w.pri_samples));
    o.insert(QStringLiteral("pulse_samples"), qint64(w.pulse_samples));
    o.insert(QStringLiteral("chirp_start_hz"), w.chirp_start_hz);
    o.insert(QStringLiteral("chirp_end_hz"), w.chirp_end_hz);
    o.insert(QStringLiteral("pulses"), qint64(w.pulses));
    return o;
}

QJsonObject annotationObject(const Detection& d, std::uint64_t fileSamples)
{
    QJsonObject a;
    a.insert(QStringLiteral("core:sample_start"), qint64(d.sample_start));
    // A count of 0 is written as the whole file's sample count, so the file never holds a
    // zero-length annotation. readMeta then reads that number back, not 0.
    a.insert(QStringLiteral("core:sample_count"), qint64(d.sample_count ? d.sample_count : fileSamples));
    a.insert(QStringLiteral("core:label"), QStringLiteral("target"));
    a.insert(QStringLiteral("core:generator"), QStringLiteral("varnex"));
    a.insert(ns("range_m"), d.range_m);
    a.insert(ns("velocity_mps"), d.velocity_mps);
    if (d.azimuth_deg)
        a.insert(ns("azimuth_deg"), *d.azimuth_deg);
    a.insert(ns("snr_db"), d.snr_db);
    return a;
}

std::optional<double> numberAt(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    // Only a JSON number yields a value. A string "5", null or a missing key all give nullopt, so
    // a null written by toJson reads back as absent.
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

std::optional<int> intAt(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    return v.isDouble() ? std::optional<int>(v.toInt()) : std::nullopt;
}

// A count of samples: absent is 0; false for anything that is not a whole
// count a 64-bit number holds (negative, fractional or past 2^64: JSON's
// numbers are doubles).
bool countAt(const QJsonObject& o, const QString& key, std::uint64_t& out)
{
    const QJsonValue v = o.value(key);
    out = 0;
    // A missing key succeeds with 0, which for sample_count means the whole file.
    if (v.isUndefined())
        return true;
    const double d = v.toDouble(-1.0);
    // A non-number gets -1 from the default, but the isDouble test rejects it first. The upper
    // bound is exactly 2^64, so 1.5, -3 and 2^64 fail while 0 and 4096 pass.
    if (!v.isDouble() || !(d >= 0.0 && d < 18446744073709551616.0) || d != std::floor(d))
        return false;
    out = static_cast<std::uint64_t>(d);
    return true;
}

std::string stringAt(const QJsonObject& o, const QString& key)
{
    return o.value(key).toString().toStdString();
}

}  // namespace

std::string varnexRecorder()
{
    return std::string("varnex ") + ZELT_VERSION;
}

std::string metaPathFor(const std::string& capturePath)
{
    const std::size_t slash = capturePath.find_last_of('/');
    const std::size_t dot = capturePath.find_last_of('.');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot names a hidden file, not an extension.
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    // Only a dot after the last slash counts as an extension: "run.v1/data" has no extension and
    // becomes "run.v1/data.sigmf-meta".
    return (hasExtension ? capturePath.substr(0, dot) : capturePath) + kMetaExtension;
}

bool parseCaptureName(const std::string& path, std::string& stamp, int& index)
{
    // Only the file name is matched, so the folder may contain anything. For example,
    // "data_20250220_164345_007_idx12.bin" gives stamp "20250220_164345_007" and index 12.
    static const std::regex pattern(R"(^data_(\d{8}_\d{6}_\d{3})_idx(\d{1,6})\.bin$)");
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::smatch m;
    if (!std::regex_match(name, m, pattern))
        return false;
    stamp = m[1];
    // At most six digits, so stoi cannot overflow an int; "idx007" reads as 7.
    index = std::stoi(m[2]);
    return true;
}

std::string isoUtcFromStamp(const std::string& stamp)
{
    static const std::regex pattern(R"(^(\d{4})(\d{2})(\d{2})_(\d{2})(\d{2})(\d{2})(?:_(\d{3}))?$)");
    std::smatch m;
    if (!std::regex_match(stamp, m, pattern))
        return {};
    std::tm local{};
    local.tm_year = std::stoi(m[1]) - 1900;
    local.tm_mon = std::stoi(m[2]) - 1;
    local.tm_mday = std::stoi(m[3]);
    local.tm_hour = std::stoi(m[4]);
    local.tm_min = std::stoi(m[5]);
    local.tm_sec = std::stoi(m[6]);
    local.tm_isdst = -1;  // whatever the local rules said on that day
    // The millisecond group is optional; when it is unmatched, millis is 0.
    const int millis = m[7].matched ? std::stoi(m[7]) : 0;
    const std::time_t t = std::mktime(&local);
    // For example, 20250230 normalises to 2 March: tm_mon + 1 is then 3, not 2, so the stamp is
    // refused.
    if (t == static_cast<std::time_t>(-1) || local.tm_mon + 1 != std::stoi(m[2]) || local.tm_mday != std::stoi(m[3]))
        return {};  // not a day of the calendar (mktime normalised it)
    std::tm utc{};
    // The same instant is converted to UTC fields. The milliseconds are copied unchanged, since
    // time_t carries only whole seconds.
    gmtime_r(&t, &utc);
    char text[96];  // room for any int the compiler imagines in each field
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

std::string toJson(const Recording& r)
{
    // QJsonObject keeps its keys sorted itself, so the insertion order below does not reach the
    // file.
    QJsonObject global;
    global.insert(QStringLiteral("core:datatype"), q(r.datatype));
    global.insert(QStringLiteral("core:version"), QLatin1String(kSigmfVersion));
    if (r.sample_rate)
        global.insert(QStringLiteral("core:sample_rate"), *r.sample_rate);
    global.insert(QStringLiteral("core:num_channels"), qint64(r.num_channels));
    if (!r.recorder.empty())
        global.insert(QStringLiteral("core:recorder"), q(r.recorder));
    if (!r.hw.empty())
        global.insert(QStringLiteral("core:hw"), q(r.hw));
    if (!r.description.empty())
        global.insert(QStringLiteral("core:description"), q(r.description));
    if (!r.dataset.empty())
        global.insert(QStringLiteral("core:dataset"), q(r.dataset));
    QJsonObject extension;
    extension.insert(QStringLiteral("name"), QLatin1String(kNamespace));
    extension.insert(QStringLiteral("version"), QLatin1String(kNamespaceVersion));
    // Other tools read the recording without knowing our namespace.
    extension.insert(QStringLiteral("optional"), true);
    global.insert(QStringLiteral("core:extensions"), QJsonArray{extension});
    if (r.waveform)
        global.insert(ns("waveform"), waveformObject(*r.waveform));
    // rx_channel, batch_index and calibration are always present, as null when unset. batch and
    // the string fields are left out when unset or empty.
    global.insert(ns("rx_channel"), r.rx_channel ? QJsonValue(*r.rx_channel) : QJsonValue(QJsonValue::Null));
    if (r.batch)
        global.insert(ns("batch"), q(*r.batch));
    global.insert(ns("batch_index"), r.batch_index ? QJsonValue(*r.batch_index) : QJsonValue(QJsonValue::Null));
    global.insert(ns("calibration"), r.calibration ? QJsonValue(q(*r.calibration)) : QJsonValue(QJsonValue::Null));

    QJsonObject capture;
    // The single capture starts at sample 0. sample_count is not a global field here; it reaches
    // the file only through annotations whose count is 0.
    capture.insert(QStringLiteral("core:sample_start"), 0);
    if (r.frequency_hz)
        capture.insert(QStringLiteral("core:frequency"), optionalNumber(r.frequency_hz));
    if (!r.datetime.empty())
        capture.insert(QStringLiteral("core:datetime"), q(r.datetime));

    // SigMF wants annotations in order of their first sample.
    std::vector<Detection> sorted = r.detections;
    // A stable sort keeps detections that start at the same sample in the caller's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Detection& a, const Detection& b) { return a.sample_start < b.sample_start; });
    QJsonArray annotations;
    for (const Detection& d : sorted)
        annotations.append(annotationObject(d, r.sample_count));

    QJsonObject top;
    top.insert(QStringLiteral("global"), global);
    top.insert(QStringLiteral("captures"), QJsonArray{capture});
    top.insert(QStringLiteral("annotations"), annotations);
    return QJsonDocument(top).toJson(QJsonDocument::Indented).toStdString();
}

bool writeMeta(const std::string& metaPath, const Recording& recording, std::string& reason)
{
    // QSaveFile writes to a temporary file, and only commit() renames it over metaPath. Returning
    // before commit discards the temporary and leaves any earlier metadata in place.
    QSaveFile file(q(metaPath));
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString().toStdString();
        return false;
    }
    const std::string text = toJson(recording);
    // The byte count is compared before commit, so a short write is never renamed into place.
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        reason = file.errorString().toStdString();
        return false;
    }
    return true;
}

std::optional<Recording> readMeta(const std::string& metaPath, std::string& error)
{
    QFile file(q(metaPath));
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString().toStdString();
        return std::nullopt;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (doc.isNull() || !doc.isObject()) {
        error = "not a JSON object: " + parse.errorString().toStdString();
        return std::nullopt;
    }
    const QJsonObject top = doc.object();
    // toObject on a missing or non-object value gives an empty object, so reading global before
    // the check below has no effect on the result.
    const QJsonObject global = top.value(QStringLiteral("global")).toObject();
    if (!top.value(QStringLiteral("global")).isObject() || !top.value(QStringLiteral("captures")).isArray()) {
        error = "no global object or captures array";
        return std::nullopt;
    }
    if (!global.value(QStringLiteral("core:datatype")).isString() ||
        !global.value(QStringLiteral("core:version")).isString()) {
        error = "global lacks core:datatype or core:version";
        return std::nullopt;
    }

    Recording r;
    r.datatype = stringAt(global, QStringLiteral("core:datatype"));
    // Assigning replaces Recording's default rate, so a file without core:sample_rate reads back
    // with no rate.
    r.sample_rate = numberAt(global, QStringLiteral("core:sample_rate"));
    r.recorder = stringAt(global, QStringLiteral("core:recorder"));
    r.hw = stringAt(global, QStringLiteral("core:hw"));
    r.description = stringAt(global, QStringLiteral("core:description"));
    r.dataset = stringAt(global, QStringLiteral("core:dataset"));
    // A missing core:num_channels reads as 1.
    r.num_channels = static_cast<std::uint32_t>(global.value(QStringLiteral("core:num_channels")).toInt(1));
    // Recording starts with a default Waveform. Without this reset, a file lacking zelt:waveform
    // would read back as if it named the default pulse train.
    r.waveform.reset();
    if (global.value(ns("waveform")).isObject()) {
        const QJsonObject w = global.value(ns("waveform")).toObject();
        Waveform wf;
        wf.type = stringAt(w, QStringLiteral("type"));
        // Missing waveform fields read as 0, not as Waveform's defaults, because each one is
        // assigned from the JSON value.
        wf.pri_samples = static_cast<std::uint32_t>(w.value(QStringLiteral("pri_samples")).toInt());
        wf.pulse_samples = static_cast<std::uint32_t>(w.value(QStringLiteral("pulse_samples")).toInt());
        wf.chirp_start_hz = w.value(QStringLiteral("chirp_start_hz")).toDouble();
        wf.chirp_end_hz = w.value(QStringLiteral("chirp_end_hz")).toDouble();
        wf.pulses = static_cast<std::uint32_t>(w.value(QStringLiteral("pulses")).toInt());
        r.waveform = wf;
    }
    // The null that toJson writes for an unset channel reads back as nullopt; the same holds for
    // batch_index.
    r.rx_channel = intAt(global, ns("rx_channel"));
    if (global.value(ns("batch")).isString())
        r.batch = stringAt(global, ns("batch"));
    r.batch_index = intAt(global, ns("batch_index"));
    if (global.value(ns("calibration")).isString())
        r.calibration = stringAt(global, ns("calibration"));

    // Only the first capture supplies frequency and datetime. sample_count is never read from the
    // file and keeps Recording's default.
    const QJsonArray captures = top.value(QStringLiteral("captures")).toArray();
    if (!captures.isEmpty()) {
        const QJsonObject first = captures.first().toObject();
        r.frequency_hz = numberAt(first, QStringLiteral("core:frequency"));
        r.datetime = stringAt(first, QStringLiteral("core:datetime"));
    }
    for (const QJsonValue& v : top.value(QStringLiteral("annotations")).toArray()) {
        const QJsonObject a = v.toObject();
        if (!a.contains(ns("range_m")))
            continue;  // someone else's annotation
        Detection d;
        // Samples that cannot be counted name no block of the recording.
        if (!countAt(a, QStringLiteral("core:sample_start"), d.sample_start) ||
            !countAt(a, QStringLiteral("core:sample_count"), d.sample_count))
            continue;
        // These fields read as 0 when missing; only azimuth distinguishes absent from zero.
        d.range_m = a.value(ns("range_m")).toDouble();
        d.velocity_mps = a.value(ns("velocity_mps")).toDouble();
        d.azimuth_deg = numberAt(a, ns("azimuth_deg"));
        d.snr_db = a.value(ns("snr_db")).toDouble();
        r.detections.push_back(d);
    }
    return r;
}

}  // namespace sigmf

namespace sigmf {

bool writeCollection(const std::string& collectionPath, const std::vector<std::string>& metaPaths,
                     const std::string& description, std::string& reason)
{
    // Stream names are relative to the collection file's own folder. For example,
    // "/d/block.sigmf-collection" with "/d/ch3/x.sigmf-meta" gives "ch3/x" once the extension is
    // chopped.
    const QDir folder = QFileInfo(q(collectionPath)).absoluteDir();
    QJsonArray streams;
    for (const std::string& metaPath : metaPaths) {
        QFile meta(q(metaPath));
        if (!meta.open(QIODevice::ReadOnly)) {
            reason = metaPath + ": " + meta.errorString().toStdString();
            // An unreadable metadata file ends the call before anything is written, so no partial
            // collection appears.
            return false;
        }
        // The hash covers the metadata file's bytes as they are now, hex-encoded as 128 characters
        // for SHA-512.
        const QByteArray hash = QCryptographicHash::hash(meta.readAll(), QCryptographicHash::Sha512).toHex();
        QString name = folder.relativeFilePath(QFileInfo(q(metaPath)).absoluteFilePath());
        name.chop(static_cast<int>(std::strlen(".sigmf-meta")));
        QJsonObject stream;
        stream.insert(QStringLiteral("name"), name);
        stream.insert(QStringLiteral("hash"), QString::fromLatin1(hash));
        streams.append(stream);
    }
    QJsonObject collection;
    collection.insert(QStringLiteral("core:version"), QStringLiteral("1.2.5"));
    collection.insert(QStringLiteral("core:description"), q(description));
    collection.insert(QStringLiteral("core:streams"), streams);
    QJsonObject top;
    top.insert(QStringLiteral("collection"), collection);
    const QByteArray text = QJsonDocument(top).toJson(QJsonDocument::Indented);
    QSaveFile file(q(collectionPath));
    // As in writeMeta, a failed open, a short write or a failed commit leaves any earlier
    // collection file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        reason = collectionPath + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace sigmf
