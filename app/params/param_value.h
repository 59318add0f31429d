#pragma once
// The value of one stored parameter and the groups that hold them.

#include <QDebug>
#include <QMap>
#include <QString>
#include <QVector>

#include <variant>

// Alternatives in index order 0..5; no conversion is made between them.
using ParamValue = std::variant<int, float, double, QString, bool, QVector<double>>;

using ParamGroup = QMap<QString, ParamValue>;

enum ParamGroupType { RF_GROUP = 0, SIGNAL_GROUP = 1, SPARE_GROUP = 2 };
