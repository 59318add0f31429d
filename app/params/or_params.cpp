/*
 * The constructor fills the groups in a fixed order: "id" and "rf_device_type" first, then the RF
 * defaults chosen by the exact device type, then the signal group. Values in the signal group are
 * derived from entries stored earlier in that same group. getParam never converts between
 * alternatives, so a value stored as int is not found by getParam<double>.
 */
#include "or_params.h"

namespace {

constexpr double kLightSpeed = 299792458.0;
constexpr double kDefaultRate = 15360000.0;
constexpr double kDefaultCentre = 2600000000.0;

}  // namespace

Or_params::Or_params(const QString& type, const QString& id, QObject* parent) : QObject(parent)
{
    setParam(&rf_params, QStringLiteral("id"), ParamValue(id));
    setParam(&rf_params, QStringLiteral("rf_device_type"), ParamValue(type));
    fillRfGroup(type);
    fillSignalGroup();
}

void Or_params::fillRfGroup(const QString& type)
{
    ParamGroup* rf = &rf_params;
    if (type == QLatin1String("USRP")) {
        // The literals' types fix the stored alternative: rates, frequency and gains are doubles,
        // buffer sizes ints, and "RX1" becomes text through the array overload.
        setParam(rf, "tx_rate", 15360000.0);
        setParam(rf, "rx_rate", 15360000.0);
        setParam(rf, "centerFreq", 5900000000.0);
        setParam(rf, "bandwidth", 15360000.0);
        setParam(rf, "tx_gain", 60.0);
        setParam(rf, "rx_gain", 30.0);
        setParam(rf, "rev_buffer_size", 2000);
        setParam(rf, "tx_buffer_size", 2000);
        setParam(rf, "antenna", "RX1");
    } else if (type == QLatin1String("Device")) {
        setParam(rf, "tx_rate", 30720000.0);
        setParam(rf, "rx_rate", 30720000.0);
        setParam(rf, "centerFreq", 2600000000.0);
        setParam(rf, "bandwidth", 30720000.0);
        setParam(rf, "tx_gain", 60.0);
        setParam(rf, "rx_gain", 30.0);
        setParam(rf, "rev_buffer_size", 480000000);
        setParam(rf, "tx_buffer_size", 480000000);
    } else {
        qWarning() << "未知设备类型:" << type;
    }
}

// The rate and centre frequency are looked up in the signal group, which never
// holds them, so the waveform is always derived from the defaults (15.36 MHz,
// 2.6 GHz) whatever the device; each such look-up logs its not-set warning.
void Or_params::fillSignalGroup()
{
    ParamGroup* sig = &signal_params;
    setParam(sig, "sig_type", "LFM_PULSE");
    setParam(sig, "sig_bandwidth", 15360000.0);
    setParam(sig, "numPulses", 100);

    const double rate = getParam<double>(sig, "tx_rate", kDefaultRate);
    // At 15.36 MHz the period is 2000 sample periods, about 130.2 microseconds, and the width 200,
    // about 13.02 microseconds.
    setParam(sig, "pulsePeriod", (1.0 / rate) * 2000);
    setParam(sig, "pulseWidth", (1.0 / rate) * 200);

    setParam(sig, "duty_cycle", 0.1);
    setParam(sig, "pulseWidth_points", 200);
    setParam(sig, "samplesPerPulse", 2000);

    const double centre = getParam<double>(sig, "centerFreq", kDefaultCentre);
    // At 2.6 GHz this is about 0.1153 m.
    setParam(sig, "lamda", kLightSpeed / centre);

    const double s = getParam<double>(sig, "sig_bandwidth", 15360000.0);
    // c / (2 * 15.36 MHz) is about 9.759 m.
    setParam(sig, "deta_r", kLightSpeed / (s + s));

    const double lamda =
        getParam<double>(sig, "lamda", kLightSpeed / getParam<double>(sig, "centerFreq", kDefaultCentre));
    const int twicePulses = 2 * getParam<int>(sig, "numPulses", 100);
    const double period =
        getParam<double>(sig, "pulsePeriod", (1.0 / getParam<double>(sig, "tx_rate", kDefaultRate)) * 2000);
    // lamda / (2 * numPulses * pulsePeriod): 0.1153 / (200 * 130.2e-6) is about 4.428.
    setParam(sig, "deta_v", lamda / (twicePulses * period));

    const int numPulses = getParam<int>(sig, "numPulses", 100);
    const int samplesPerPulse = getParam<int>(sig, "samplesPerPulse", 2000);
    // The axis steps are narrowed to float, so the axis values below carry float precision.
    const float detaV = static_cast<float>(getParam<double>(sig, "deta_v", 1.0));
    const float detaR = static_cast<float>(getParam<double>(sig, "deta_r", 1.0));

    QVector<double> range(qMax(samplesPerPulse, 0));
    for (int i = 0; i < range.size(); ++i)
        range[i] = static_cast<double>(static_cast<float>(i) * detaR);
    QVector<double> speed(qMax(numPulses, 0));
    // Integer halving centres the speed axis on index half: with 100 pulses the indices run from
    // -50 to 49 steps, about -221.4 to 217.0.
    const int half = numPulses / 2;
    for (int j = 0; j < speed.size(); ++j)
        speed[j] = static_cast<double>(static_cast<float>(j - half) * detaV);

    setParam(sig, "axis_range", range);
    setParam(sig, "axis_speed", speed);
}

ParamGroup* Or_params::group(ParamGroupType type)
{
    switch (type) {
    case RF_GROUP:
        return &rf_params;
    case SIGNAL_GROUP:
        return &signal_params;
    case SPARE_GROUP:
        return &spare_params;
    }
    // Reached for an int cast to ParamGroupType outside the three enumerators.
    return nullptr;
}

const ParamGroup* Or_params::group(ParamGroupType type) const
{
    // Reuses the non-const switch, which only returns member addresses.
    return const_cast<Or_params*>(this)->group(type);
}

void Or_params::setParam(ParamGroup* group, const QString& key, const ParamValue& value)
{
    if (!group) {
        qWarning() << "参数组为空，无法设置参数:" << key;
        return;
    }
    // QMap::insert replaces the value of an existing key, alternative included.
    group->insert(key, value);
}

void Or_params::setParam(ParamGroupType type, const QString& key, const ParamValue& value)
{
    ParamGroup* target = group(type);
    if (!target) {
        qWarning() << "未知参数组，无法设置参数:" << key;
        return;
    }
    target->insert(key, value);
}
