/*
 * Utility helpers: comparing dotted version strings, finding an interface by one of its addresses,
 * and setting an interface's MTU. The MTU is set through an ioctl on a short-lived datagram
 * socket, with the request built by mtuRequest.
 */
#include "net_utils.h"

#include <QNetworkInterface>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A part counts only when it is wholly decimal digits: " 5", "+5" and "5a"
// are 0, as is a number too large for an int.
int versionPart(const QString& text)
{
    // An empty part, e.g. from "1..2", counts as 0.
    if (text.isEmpty())
        return 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

}  // namespace

bool isVersionAtLeast(const QString& current, const QString& required)
{
    // Keeps only the text before the first '-', so "1.2-rc1" is compared as "1.2".
    const QString kept = current.section(QLatin1Char('-'), 0, 0);
    QStringList have = kept.split(QLatin1Char('.'));
    const QStringList want = required.split(QLatin1Char('.'));
    // Only required's length is compared, so extra parts of current are ignored: "1.2.9" versus
    // "1.2" is true. Parts compare numerically, so "1.10" beats "1.9".
    while (have.size() < want.size())
        have.append(QStringLiteral("0"));
    for (int i = 0; i < want.size(); ++i) {
        const int a = versionPart(have.at(i));
        const int b = versionPart(want.at(i));
        if (a < b)
            return false;
        if (a > b)
            return true;
    }
    return true;
}

QString findInterfaceByIp(const QString& ip)
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            // Matching is on Qt's text form of the address, so the caller's string must be written
            // the same way.
            if (entry.ip().toString() == ip)
                return iface.humanReadableName();
        }
    }
    return QString();
}

ifreq mtuRequest(const QString& interfaceName, int mtu)
{
    ifreq request;
    std::memset(&request, 0, sizeof(request));
    const QByteArray name = interfaceName.toUtf8();
    // Capping at IFNAMSIZ-1 leaves the last byte zero from the memset, which terminates the name.
    const size_t n = std::min<size_t>(static_cast<size_t>(name.size()), IFNAMSIZ - 1);
    std::memcpy(request.ifr_name, name.constData(), n);
    request.ifr_mtu = mtu;
    return request;
}

bool setMTU(const QString& interfaceName, int mtu)
{
    // The socket serves only as a handle for the ioctl. It is closed before returning whatever the
    // result.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request = mtuRequest(interfaceName, mtu);
    const int rc = ::ioctl(fd, SIOCSIFMTU, &request);
    ::close(fd);
    return rc == 0;
}
