// The parameter store: device columns, derived waveform values, typed reads.

#include "or_params.h"
#include "qt_messages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Params : public ::testing::Test {
protected:
    // The warning list persists between tests, so it is emptied here; otherwise counts would
    // include earlier tests' warnings.
    void SetUp() override { QtMessages::warnings().clear(); }
    // Counts the recorded warnings whose text contains part, so a test can check that one specific
    // message appeared exactly once.
    static int warningsWith(const QString& part)
    {
        int n = 0;
        // Each contains() result converts to 0 or 1, so a warning adds at most one however often
        // part occurs in it.
        for (const QString& w : QtMessages::warnings())
            n += w.contains(part);
        return n;
    }
    QtMessages messages_;
};

TEST_F(Params, UnknownTypeKeepsOnlyIdentityButFillsTheSignalGroup)
{
    // Type matching is case-sensitive: "usrp" is unknown while "USRP" below is known, so only
    // identity and type reach rf_params.
    const Or_params p(QStringLiteral("usrp"), QStringLiteral("dev0"));
    EXPECT_EQ(warningsWith("未知设备类型:"), 1);
    EXPECT_EQ(p.rf_params.keys(), (QStringList{"id", "rf_device_type"}));
    EXPECT_EQ(p.getParam<QString>(&p.rf_params, "id", ""), "dev0");
    EXPECT_EQ(p.getParam<QString>(&p.rf_params, "rf_device_type", ""), "usrp");
    EXPECT_EQ(p.signal_params.size(), 13);
    EXPECT_TRUE(p.spare_params.isEmpty());
}

TEST_F(Params, DeviceColumns)
{
    const Or_params device(QStringLiteral("Device"), QStringLiteral("1"));
    EXPECT_EQ(device.getParam<int>(&device.rf_params, "rev_buffer_size", 0), 480000000);
    EXPECT_EQ(device.getParam<int>(&device.rf_params, "tx_buffer_size", 0), 480000000);
    EXPECT_EQ(device.getParam<double>(&device.rf_params, "tx_rate", 0), 30720000.0);
    EXPECT_EQ(device.getParam<double>(&device.rf_params, "centerFreq", 0), 2600000000.0);
    EXPECT_FALSE(device.rf_params.contains("antenna"));
    // Device has ten RF entries and no antenna; USRP has eleven, and the extra one is its antenna.
    EXPECT_EQ(device.rf_params.size(), 10);

    const Or_params usrp(QStringLiteral("USRP"), QStringLiteral("2"));
    EXPECT_EQ(usrp.getParam<QString>(&usrp.rf_params, "antenna", ""), "RX1");
    EXPECT_EQ(usrp.getParam<double>(&usrp.rf_params, "centerFreq", 0), 5900000000.0);
    EXPECT_EQ(usrp.getParam<int>(&usrp.rf_params, "rev_buffer_size", 0), 2000);
    EXPECT_EQ(usrp.getParam<double>(&usrp.rf_params, "rx_gain", 0), 30.0);
    EXPECT_EQ(usrp.rf_params.size(), 11);
}

// The derivation looks up rate and centre frequency where they never are, so
// every device type gets the values of the defaults.
TEST_F(Params, DerivedValuesComeFromTheDefaultsForEveryType)
{
    // "other" is an unknown type, yet it gets the same signal values as the two known types.
    for (const char* type : {"USRP", "Device", "other"}) {
        const Or_params p(QString::fromLatin1(type), QStringLiteral("x"));
        const ParamGroup* s = &p.signal_params;
        const struct {
            const char* key;
            double value;
        } derived[] = {
            {"pulsePeriod", 1.3020833e-4}, {"pulseWidth", 1.3020833e-5}, {"lamda", 0.11530479},
            {"deta_r", 9.7588691},         {"deta_v", 4.4277040},
        };
        // The tolerance is relative: one part in ten million of each expected value.
        for (const auto& d : derived)
            EXPECT_NEAR(p.getParam<double>(s, d.key, 0), d.value, d.value * 1e-7) << type << d.key;
        EXPECT_EQ(p.getParam<QString>(s, "sig_type", ""), "LFM_PULSE");
        EXPECT_EQ(p.getParam<int>(s, "samplesPerPulse", 0), 2000);
        EXPECT_EQ(p.getParam<double>(s, "duty_cycle", 0), 0.1);
    }
    EXPECT_GT(warningsWith("未设置，使用默认值:"), 0);
}

TEST_F(Params, AxesInSinglePrecision)
{
    const Or_params p(QStringLiteral("Device"), QStringLiteral("x"));
    const auto range = p.getParam<QVector<double>>(&p.signal_params, "axis_range", {});
    const auto speed = p.getParam<QVector<double>>(&p.signal_params, "axis_speed", {});
    const float detaR = static_cast<float>(p.getParam<double>(&p.signal_params, "deta_r", 0));
    const float detaV = static_cast<float>(p.getParam<double>(&p.signal_params, "deta_v", 0));

    // There is one range bin per sample of the pulse (samplesPerPulse is 2000), spaced by deta_r
    // in float. The last bin is 1999 × 9.7588691 ≈ 19507.98, rounded to float.
    ASSERT_EQ(range.size(), 2000);
    EXPECT_EQ(range.first(), 0.0);
    EXPECT_EQ(range[1], double(detaR));
    EXPECT_EQ(range.last(), 19507.978515625);

    // There are 100 speed bins, with bin 50 at zero. The first bin is −50 × 4.4277040 ≈ −221.385
    // and the last is 49 × deta_v ≈ 216.957, all computed in float.
    ASSERT_EQ(speed.size(), 100);
    EXPECT_NEAR(speed.first(), -221.385, 5e-4);
    EXPECT_NEAR(speed.last(), 216.957, 5e-4);
    EXPECT_EQ(speed[50], 0.0);
    EXPECT_EQ(speed[51], double(detaV));
    EXPECT_EQ(speed.first(), double(-50.0f * detaV));
}

TEST_F(Params, ReadsNeverConvertAndWarnInstead)
{
    const Or_params p(QStringLiteral("Device"), QStringLiteral("x"));
    // Constructing the store already records default-value warnings, so the list is emptied before
    // counting the read warnings.
    QtMessages::warnings().clear();
    // numPulses is stored as something other than double, so reading it as double returns the
    // caller's default instead of converting.
    EXPECT_EQ(p.getParam<double>(&p.signal_params, "numPulses", -1.5), -1.5);
    EXPECT_EQ(warningsWith("类型不匹配:"), 1);
    EXPECT_EQ(warningsWith("\"numPulses\""), 1);

    EXPECT_EQ(p.getParam<int>(&p.signal_params, "nothing", 42), 42);
    EXPECT_EQ(warningsWith("参数 \"nothing\" 未设置，使用默认值: 42"), 1);

    // A null group pointer short-circuits to the default before the key is looked up.
    EXPECT_EQ(p.getParam<bool>(nullptr, "numPulses", true), true);
    EXPECT_EQ(warningsWith("参数组为空，使用默认值"), 1);
}

TEST_F(Params, SetParamReplacesAndFollowsTheNewAlternative)
{
    Or_params p(QStringLiteral("Device"), QStringLiteral("x"));
    p.setParam(SPARE_GROUP, "k", 5);
    // The second set overwrites the int stored under the same key, so the group still holds one
    // entry.
    p.setParam(SPARE_GROUP, "k", QVector<double>{1.0, 2.0});
    EXPECT_EQ(p.spare_params.size(), 1);
    // Alternative 5 is QVector<double>, so an int read of "k" now mismatches and yields the
    // default 0.
    EXPECT_EQ(p.spare_params.value("k").index(), 5u);
    EXPECT_EQ(p.getParam<int>(&p.spare_params, "k", 0), 0);

    p.setParam(&p.rf_params, "antenna", "ANT2");  // text, not the bool alternative
    EXPECT_EQ(p.getParam<QString>(&p.rf_params, "antenna", ""), "ANT2");
    p.setParam(RF_GROUP, "flag", true);
    // A bool lands in alternative 4.
    EXPECT_EQ(p.rf_params.value("flag").index(), 4u);
}

TEST_F(Params, AGroupValueOutsideTheThreeStoresNothing)
{
    Or_params p(QStringLiteral("Device"), QStringLiteral("x"));
    // Copies taken before the bad call, so equality afterwards proves that no group changed.
    const ParamGroup rf = p.rf_params, sig = p.signal_params, spare = p.spare_params;
    QtMessages::warnings().clear();
    // The value 3 lies outside the three group enumerators, so setParam warns and stores nothing.
    p.setParam(static_cast<ParamGroupType>(3), "tx_rate", 1.0);
    EXPECT_EQ(warningsWith("未知参数组，无法设置参数:"), 1);
    EXPECT_TRUE(p.rf_params == rf);
    EXPECT_TRUE(p.signal_params == sig);
    EXPECT_TRUE(p.spare_params == spare);
}

}  // namespace
