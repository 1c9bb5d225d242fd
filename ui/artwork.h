#pragma once
// Drawing the program's SVG artwork (resources/*.svg, compiled in under ":/") at the screen's
// pixel density, so it stays sharp at 150 % and 200 % display scaling.
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace ui {

// The picture at `resourcePath` (e.g. ":/skin.svg") stretched over `logicalSize`, rendered at
// logicalSize × dpr device pixels and tagged with dpr. A missing or broken file gives a
// transparent picture of that size.
QImage renderSvgImage(const QString& resourcePath, QSize logicalSize, qreal dpr);
QPixmap renderSvg(const QString& resourcePath, QSize logicalSize, qreal dpr);

}  // namespace ui
