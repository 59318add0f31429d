#pragma once
// A view saved as a picture: the plot drawn again into an image `scale`
// times its size on screen (QCustomPlot renders, nothing is grabbed), so
// lines and labels stay sharp when the picture is printed or zoomed.
// GUI thread only.

#include <QString>

class QCustomPlot;

namespace view_image {

// Saved pictures are at least this many times the view's size.
constexpr double kMinimumScale = 2.0;
// A view that was never laid out (a page not yet shown) has no useful size
// of its own; it is drawn at this one.
constexpr int kUnshownWidth = 800;
constexpr int kUnshownHeight = 600;

// PNG of `plot` at max(scale, kMinimumScale) times its size; false when it
// could not be written.
bool savePng(QCustomPlot* plot, const QString& path, double scale = kMinimumScale);

}  // namespace view_image
