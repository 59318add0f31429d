// Version comparison, interface lookup and the MTU request. No test changes
// an interface: setMTU is only called with names no interface has.
#include "net_utils.h"

#include <QNetworkInterface>

#include <gtest/gtest.h>

#include <cstring>

TEST(NetUtils, VersionComparison)
{
    struct Case {
        const char* current;
        const char* required;
        bool atLeast;
    };
    const Case cases[] = {
        {"1.2", "1.2.0", true},      // a missing part counts as 0
        {"1.10", "1.9", true},       // numbers, not text
        {"1.9", "1.10", false},
        {"1.2-rc1", "1.2", true},    // the suffix after "-" is ignored
        {"2.0", "2.0.1", false},
        {"1.2.5", "1.2", true},      // parts beyond required are not looked at
        {"1.2", "1.2.5", false},
        {"3", "2.99", true},
        {"1.x", "1.0", true},        // a part that is not a number counts as 0
        {"1.x", "1.1", false},
        {"1..3", "1.0.3", true},     // an empty part is kept and counts as 0
        {"1.+5", "1.5", false},      // "+5" is not wholly decimal
        {"", "0", true},
        {"0.9", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isVersionAtLeast(QString::fromLatin1(c.current), QString::fromLatin1(c.required)), c.atLeast)
            << c.current << " against " << c.required;
    }
}

TEST(NetUtils, FindsTheLoopbackInterfaceByItsAddress)
{
    const QString name = findInterfaceByIp(QStringLiteral("127.0.0.1"));
    ASSERT_FALSE(name.isEmpty());
    bool loopback = false;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (iface.humanReadableName() == name)
            loopback = iface.flags().testFlag(QNetworkInterface::IsLoopBack);
    }
    EXPECT_TRUE(loopback) << name.toStdString();
}

TEST(NetUtils, UnknownOrMalformedAddressFindsNoInterface)
{
    for (const char* ip : {"127.0.0.254", "203.0.113.77", "", "not an address", "127.0.0.1 "})
        EXPECT_TRUE(findInterfaceByIp(QString::fromLatin1(ip)).isEmpty()) << '"' << ip << '"';
}

TEST(NetUtils, MtuRequestCutsTheNameAndKeepsItTerminated)
{
    const QString twentyBytes = QStringLiteral("zeltnosuchiface12345");
    ASSERT_EQ(twentyBytes.toUtf8().size(), 20);
    const ifreq request = mtuRequest(twentyBytes, 1400);
    EXPECT_EQ(std::string(request.ifr_name), "zeltnosuchiface");
    EXPECT_EQ(request.ifr_name[IFNAMSIZ - 1], '\0');
    EXPECT_EQ(request.ifr_mtu, 1400);

    const ifreq shortName = mtuRequest(QStringLiteral("lo"), 9000);
    EXPECT_EQ(std::string(shortName.ifr_name), "lo");
    for (std::size_t i = 2; i < IFNAMSIZ; ++i)
        EXPECT_EQ(shortName.ifr_name[i], '\0');
}

TEST(NetUtils, SetMtuOnAnInterfaceThatDoesNotExistFails)
{
    // Both names are absent from this host, so the request cannot change
    // anything even when the tests run with the right to.
    for (const char* name : {"zeltnosuch0", "zeltnosuchiface12345"}) {
        bool present = false;
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
            present = present || iface.name() == QString::fromLatin1(name).left(15);
        ASSERT_FALSE(present) << name;
        EXPECT_FALSE(setMTU(QString::fromLatin1(name), 1400)) << name;
    }
}
