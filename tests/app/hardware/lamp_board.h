#pragma once
// The window's board widgets as loose labels, a HardwareInterface drawing
// into them, and what a lamp shows.

#include "hardware_interface.h"

#include <QLabel>
#include <QString>

namespace hwtest {

enum class Lamp { Green, Grey, Unpainted };

inline Lamp lampOf(const QLabel& label)
{
    const QString style = label.styleSheet();
    if (style.endsWith(QLatin1String("background-color:rgb(46,204,113)")))
        return Lamp::Green;
    if (style.endsWith(QLatin1String("background-color:rgb(190,190,190)")))
        return Lamp::Grey;
    return Lamp::Unpainted;
}

inline const char* name(Lamp lamp)
{
    return lamp == Lamp::Green ? "green" : lamp == Lamp::Grey ? "grey" : "unpainted";
}

struct LampBoard {
    QLabel pcie, auroraA, auroraB, temperature{QStringLiteral("-- ℃")}, tx, rx;
    HardwareInterface hardware{BoardLamps{&pcie, &auroraA, &auroraB, &temperature, &tx, &rx}};

    // "link/A/B temperature", for compact expectations.
    QString shown() const
    {
        return QStringLiteral("%1/%2/%3 %4")
            .arg(QLatin1String(name(lampOf(pcie))), QLatin1String(name(lampOf(auroraA))),
                 QLatin1String(name(lampOf(auroraB))), temperature.text());
    }
};

}  // namespace hwtest
