#pragma once
// Checks a SigMF metadata file against the required fields and types of
// the SigMF schema, version 1.2.5 (sigmf-schema.json, $id
// https://raw.githubusercontent.com/sigmf/SigMF/v1.2.5/sigmf-schema.json),
// written out here from the schema's text rather than taken from the
// writer, so the two check each other:
//   - the top level is an object of exactly "global", "captures",
//     "annotations" (additionalProperties false);
//   - global: core:datatype (string, ^(c|r)(f32|f64|i32|i16|u32|u16|i8|u8)(_le|_be)?)
//     and core:version (string, ^\d+\.\d+\.\d) required; core:sample_rate a
//     number in 1..1e12; core:num_channels an integer in 1..1000;
//     core:recorder, core:hw, core:description, core:author strings;
//     core:dataset a file name without folder; core:extensions an array of
//     objects of exactly name (string), version (string), optional (boolean);
//   - captures: objects with core:sample_start (integer >= 0) required,
//     core:datetime an RFC 3339 time whose only offset is Z, core:frequency
//     a number in -1e12..1e12, sorted by core:sample_start;
//   - annotations: objects with core:sample_start (integer >= 0) required,
//     core:sample_count an integer >= 0, core:label / core:comment /
//     core:generator strings, sorted by core:sample_start;
//   - every key of a namespace other than core belongs to a namespace that
//     core:extensions declares.
// Returns the problems found, one line each; empty when the file conforms.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <string>
#include <vector>

namespace zt {

inline std::vector<std::string> sigmfProblems(const QByteArray& text)
{
    std::vector<std::string> problems;
    auto bad = [&](const QString& what) { problems.push_back(what.toStdString()); };
    const auto isInteger = [](const QJsonValue& v) { return v.isDouble() && std::floor(v.toDouble()) == v.toDouble(); };

    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
    if (!doc.isObject()) {
        bad("not a JSON object: " + parse.errorString());
        return problems;
    }
    const QJsonObject top = doc.object();
    for (const QString& key : top.keys())
        if (key != "global" && key != "captures" && key != "annotations")
            bad("top-level key not allowed: " + key);
    if (!top.value("global").isObject())
        bad("global missing or not an object");
    if (!top.value("captures").isArray())
        bad("captures missing or not an array");
    if (!top.value("annotations").isArray())
        bad("annotations missing or not an array");
    if (!problems.empty())
        return problems;
    const QJsonObject global = top.value("global").toObject();

    const QJsonValue datatype = global.value("core:datatype");
    if (!datatype.isString() ||
        !QRegularExpression("^(c|r)(f32|f64|i32|i16|u32|u16|i8|u8)(_le|_be)?").match(datatype.toString()).hasMatch())
        bad("core:datatype missing or not a SigMF datatype");
    const QJsonValue version = global.value("core:version");
    if (!version.isString() || !QRegularExpression("^\\d+\\.\\d+\\.\\d").match(version.toString()).hasMatch())
        bad("core:version missing or not X.Y.Z");
    if (global.contains("core:sample_rate")) {
        const QJsonValue v = global.value("core:sample_rate");
        if (!v.isDouble() || v.toDouble() < 1 || v.toDouble() > 1e12)
            bad("core:sample_rate not a number in 1..1e12");
    }
    if (global.contains("core:num_channels")) {
        const QJsonValue v = global.value("core:num_channels");
        if (!isInteger(v) || v.toDouble() < 1 || v.toDouble() > 1000)
            bad("core:num_channels not an integer in 1..1000");
    }
    for (const char* key : {"core:recorder", "core:hw", "core:description", "core:author", "core:license"})
        if (global.contains(key) && !global.value(key).isString())
            bad(QString(key) + " not a string");
    if (global.contains("core:dataset") &&
        (!global.value("core:dataset").isString() ||
         !QRegularExpression("^[^/\\\\:*?\"<>|]+$").match(global.value("core:dataset").toString()).hasMatch()))
        bad("core:dataset not a bare file name");

    QSet<QString> namespaces{"core"};
    if (global.contains("core:extensions")) {
        if (!global.value("core:extensions").isArray())
            bad("core:extensions not an array");
        for (const QJsonValue& e : global.value("core:extensions").toArray()) {
            const QJsonObject x = e.toObject();
            if (!e.isObject() || x.size() != 3 || !x.value("name").isString() || !x.value("version").isString() ||
                !x.value("optional").isBool())
                bad("an extension is not exactly name, version, optional");
            else
                namespaces.insert(x.value("name").toString());
        }
    }

    const auto checkNamespaces = [&](const QJsonObject& o, const QString& where) {
        for (const QString& key : o.keys()) {
            const int colon = key.indexOf(':');
            if (colon > 0 && !namespaces.contains(key.left(colon)))
                bad(where + ": key of an undeclared namespace: " + key);
        }
    };
    checkNamespaces(global, "global");

    const auto checkSegments = [&](const QJsonArray& segments, const QString& where) {
        double previous = -1;
        for (const QJsonValue& s : segments) {
            if (!s.isObject()) {
                bad(where + ": an entry is not an object");
                continue;
            }
            const QJsonObject o = s.toObject();
            const QJsonValue start = o.value("core:sample_start");
            if (!isInteger(start) || start.toDouble() < 0)
                bad(where + ": core:sample_start missing or not an integer >= 0");
            else if (start.toDouble() < previous)
                bad(where + ": not sorted by core:sample_start");
            else
                previous = start.toDouble();
            checkNamespaces(o, where);
        }
    };
    const QJsonArray captures = top.value("captures").toArray();
    checkSegments(captures, "captures");
    for (const QJsonValue& c : captures) {
        const QJsonObject o = c.toObject();
        if (o.contains("core:datetime") &&
            !QRegularExpression("^\\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\\d|3[01])T([01]\\d|2[0-3]):[0-5]\\d:[0-6]\\d(\\.\\d+)?Z$")
                 .match(o.value("core:datetime").toString())
                 .hasMatch())
            bad("captures: core:datetime not an RFC 3339 time in UTC (Z)");
        if (o.contains("core:frequency") &&
            (!o.value("core:frequency").isDouble() || std::fabs(o.value("core:frequency").toDouble()) > 1e12))
            bad("captures: core:frequency not a number in -1e12..1e12");
    }
    const QJsonArray annotations = top.value("annotations").toArray();
    checkSegments(annotations, "annotations");
    for (const QJsonValue& a : annotations) {
        const QJsonObject o = a.toObject();
        if (o.contains("core:sample_count") &&
            (!isInteger(o.value("core:sample_count")) || o.value("core:sample_count").toDouble() < 0))
            bad("annotations: core:sample_count not an integer >= 0");
        for (const char* key : {"core:label", "core:comment", "core:generator"})
            if (o.contains(key) && !o.value(key).isString())
                bad(QString("annotations: ") + key + " not a string");
    }
    return problems;
}

inline std::vector<std::string> sigmfFileProblems(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {"cannot open " + path};
    return sigmfProblems(file.readAll());
}

inline std::string joinProblems(const std::vector<std::string>& problems)
{
    std::string s;
    for (const std::string& p : problems)
        s += p + "\n";
    return s;
}

}  // namespace zt
