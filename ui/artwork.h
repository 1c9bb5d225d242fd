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
// takes is dropped by dropFinishedPreparedImages() or dropPreparedImages(). Only once the
// application object exists: painting asks it for the default font.
//
// renderSvgImage() with the same path, size and ratio takes the prepared picture.
void prepareSvgImage(const QString& resourcePath, QSize logicalSize, qreal dpr);
// Any picture, under a name of the caller's choosing.
void prepareImage(const QString& name, std::function<QImage()> draw);
// The picture prepared under `name` (waiting for it if it is still being drawn), once.
std::optional<QImage> takePreparedImage(const QString& name);
// The same, but only if it is drawn already; else it stays prepared and nothing waits.
std::optional<QImage> takePreparedImageIfReady(const QString& name);
// Frees the drawn pictures nobody took; those still being drawn stay (and may still be taken).
void dropFinishedPreparedImages();
// Waits for every drawing still going and frees it all: before the application object goes.
void dropPreparedImages();

// A skinned window's face: its SVG drawn as renderSvgImage() draws it, then given a hard edge
// (each pixel fully painted or fully clear), so the colour key cuts a clean outline with no
// fringe. Premultiplied ARGB.
//
// Drawing and edging a main window's skin holds its first frame up by 10–20 ms, so the program
// carries the skins it shows first drawn at 100 % (tools/render_skin, at build time, under
// builtInSkinPath()).
QImage drawSkin(const QString& resourcePath, QSize logicalSize, qreal dpr);
// Prepared (prepareSkin) if it was, else built in if it is, else drawn now.
QImage skinImage(const QString& resourcePath, QSize logicalSize, qreal dpr);
// Starts reading the built-in drawing, or drawing it, on a worker thread.
void prepareSkin(const QString& resourcePath, QSize logicalSize, qreal dpr);

// Where a skin drawn at build time is found: ":/skins/skin-1000x400@1.argb" for ":/skin.svg".
QString builtInSkinPath(const QString& resourcePath, QSize logicalSize, qreal dpr);
// Its file: "MYSK", width and height (32 bits each), then the pixels row after row (premultiplied
// ARGB, 32 bits each), all little-endian. A file that is not one gives a null image.
QByteArray skinFileBytes(const QImage& skin);
QImage skinFromFileBytes(QByteArrayView bytes, qreal dpr);

}  // namespace ui
