/*
 * Computes the top-left point that centres a given size on a screen rectangle.
 */
#include "screen_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

QPoint centeredIn(const QRect& screen, const QSize& size)
{
    // E.g. screen (0,0,1920,1080) and size 800x600 give (560,240); a size larger than the screen
    // gives a point left of or above its corner.
    return {screen.x() + (screen.width() - size.width()) / 2, screen.y() + (screen.height() - size.height()) / 2};
}

QPoint centeredOnScreenUnderCursor(const QSize& size)
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the origin is returned.
    if (!screen)
        return {0, 0};
    return centeredIn(screen->geometry(), size);
}
