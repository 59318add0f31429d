#pragma once
// Network interface helpers of the program's utility library.

#include <QString>

#include <net/if.h>

// True when the dotted version current is at least required. A suffix of
// current after its first "-" is ignored; missing parts count as 0, parts
// that are not decimal numbers count as 0.
bool isVersionAtLeast(const QString& current, const QString& required);

// Human-readable name of the first interface (in the system's order) that
// carries ip exactly, or the empty string.
QString findInterfaceByIp(const QString& ip);

// Asks the system to set the MTU of interfaceName; true when it accepted.
// Needs the right to change interface settings. Prints nothing.
bool setMTU(const QString& interfaceName, int mtu);

// The request setMTU issues: zeroed, the name cut to its first IFNAMSIZ-1
// bytes (UTF-8) so that it stays terminated, the MTU set.
ifreq mtuRequest(const QString& interfaceName, int mtu);
