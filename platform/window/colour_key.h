#pragma once
#include <QColor>
#include <QRegion>
class QImage;
class QWidget;
namespace platform {
// Makes every pixel of exactly this colour see-through: the window takes the outline of what is
// drawn on it. Computed from the window as it looks now (skin and controls).
void applyColourKey(QWidget* window, QColor key);
// The outline of what is drawn on an image: its pixels that are at least half opaque, in the
// image's pixels. Needs no window, so it costs no drawing.
QRegion opaqueOutline(const QImage& image);
}  // namespace platform
