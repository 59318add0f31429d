#pragma once
// Or_params: parameters of one RF device and of the radar waveform used with
// it, with the radar quantities derived from the waveform. Reads never fail:
// a wrong group, key or type logs a Qt warning and gives the caller's default.
// Not thread-safe; use from the thread that owns the object.

#include "param_value.h"

#include <QObject>

#include <cstddef>

class Or_params : public QObject {
    Q_OBJECT
public:
    // Fills rf_params with the defaults of `type` ("USRP" or "Device", exact
    // spelling; any other type keeps only "id" and "rf_device_type") and
    // signal_params with the default pulse waveform and its derived values.
    Or_params(const QString& type, const QString& id, QObject* parent = nullptr);

    ParamGroup rf_params;
    ParamGroup signal_params;
    ParamGroup spare_params;

    // Inserts or replaces; the stored alternative becomes that of `value`.
    // A null group stores nothing and logs a warning.
    void setParam(ParamGroup* group, const QString& key, const ParamValue& value);
    // RF_GROUP, SIGNAL_GROUP or SPARE_GROUP; any other value stores nothing.
    void setParam(ParamGroupType group, const QString& key, const ParamValue& value);
    // A string literal is text: without these, ParamValue would take it as
    // the bool alternative.
    template <std::size_t N>
    void setParam(ParamGroup* group, const QString& key, const char (&text)[N])
    {
        setParam(group, key, ParamValue(QString::fromUtf8(text)));
    }
    template <std::size_t N>
    void setParam(ParamGroupType group, const QString& key, const char (&text)[N])
    {
        setParam(group, key, ParamValue(QString::fromUtf8(text)));
    }

    // The group for `type`, or null for a value outside the three groups.
    ParamGroup* group(ParamGroupType type);
    const ParamGroup* group(ParamGroupType type) const;

    // The stored value when `key` is in `group` and holds alternative T;
    // otherwise a warning and `defaultValue`.
    template <typename T>
    T getParam(const ParamGroup* group, const QString& key, const T& defaultValue) const
    {
        if (!group) {
            qWarning() << "参数组为空，使用默认值";
            return defaultValue;
        }
        const auto it = group->constFind(key);
        if (it == group->constEnd()) {
            qWarning() << "参数" << key << "未设置，使用默认值:" << defaultValue;
            return defaultValue;
        }
        if (const T* value = std::get_if<T>(&it.value()))
            return *value;
        qWarning() << "类型不匹配:" << key << "，使用默认值:" << defaultValue;
        return defaultValue;
    }

private:
    void fillRfGroup(const QString& type);
    void fillSignalGroup();
};
