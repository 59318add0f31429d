#include "view_image.h"

#include "qcustomplot.h"

#include <algorithm>

namespace view_image {

bool savePng(QCustomPlot* plot, const QString& path, double scale)
{
    if (!plot)
        return false;
    int width = plot->width(), height = plot->height();
    // The plot of a page never shown keeps the small size Qt gives a new
    // child widget: its layout is laid out when the page first shows.
    if (width < 100 || height < 100) {
        width = kUnshownWidth;
        height = kUnshownHeight;
    }
    return plot->savePng(path, width, height, std::max(scale, kMinimumScale));
}

}  // namespace view_image
