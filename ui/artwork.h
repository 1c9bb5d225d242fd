#pragma once
// Drawing the program's SVG artwork (resources/*.svg, compiled in under ":/") at the screen's
// pixel density, so it stays sharp at 150 % and 200 % display scaling.
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace ui {

// The picture at `resourcePath` (e.g. ":/skin.svg") stretched over `logicalSize`, rendered at
// logicalSize × dpr device pixels and tagged with dpr. A missing or broken file gives a
// transparent picture of that size.
QImage renderSvgImage(const QString& resourcePath, QSize logicalSize, qreal dpr);
QPixmap renderSvg(const QString& resourcePath, QSize logicalSize, qreal dpr);

// Drawing ahead, on worker threads, what the first window will need, so it is ready when the
// window is built: start-up overlaps it with its own work. A picture is taken once; one nobody
// takes is dropped by dropPreparedImages(). Only once the application object exists: painting
// asks it for the default font.
//
// renderSvgImage() with the same path, size and ratio takes the prepared picture.
void prepareSvgImage(const QString& resourcePath, QSize logicalSize, qreal dpr);
// Any picture, under a name of the caller's choosing.
void prepareImage(const QString& name, std::function<QImage()> draw);
// The picture prepared under `name` (waiting for it if it is still being drawn), once.
std::optional<QImage> takePreparedImage(const QString& name);
void dropPreparedImages();

}  // namespace ui
