#include "ui/artwork.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <future>
#include <map>
#include <mutex>

#include "platform/resources.h"

namespace ui {
namespace {

struct Prepared {
    std::mutex mutex;
    std::map<QString, std::future<QImage>> images;
};
Prepared& prepared() {
    static Prepared p;
    return p;
}

QString svgKey(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    return QStringLiteral("svg %1 %2x%3 @%4").arg(resourcePath).arg(logicalSize.width()).arg(logicalSize.height()).arg(dpr);
}

QImage drawSvg(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    if (dpr <= 0) dpr = 1.0;
    const QSize device(int(std::ceil(logicalSize.width() * dpr)),
                       int(std::ceil(logicalSize.height() * dpr)));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath);
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                               QPainter::TextAntialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

}  // namespace

void prepareImage(const QString& name, std::function<QImage()> draw) {
    std::lock_guard lock(prepared().mutex);
    prepared().images[name] = std::async(std::launch::async, std::move(draw));
}

void prepareSvgImage(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    platform::ensureResources();
    prepareImage(svgKey(resourcePath, logicalSize, dpr),
                 [=] { return drawSvg(resourcePath, logicalSize, dpr); });
}

std::optional<QImage> takePreparedImage(const QString& name) {
    std::future<QImage> image;
    {
        std::lock_guard lock(prepared().mutex);
        const auto it = prepared().images.find(name);
        if (it == prepared().images.end()) return std::nullopt;
        image = std::move(it->second);
        prepared().images.erase(it);
    }
    return image.get();
}

void dropPreparedImages() {
    std::map<QString, std::future<QImage>> images;
    {
        std::lock_guard lock(prepared().mutex);
        images.swap(prepared().images);
    }
    // Each future waits for its drawing as it goes.
}

QImage renderSvgImage(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    platform::ensureResources();
    if (dpr <= 0) dpr = 1.0;
    if (auto image = takePreparedImage(svgKey(resourcePath, logicalSize, dpr))) return *image;
    return drawSvg(resourcePath, logicalSize, dpr);
}

QPixmap renderSvg(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    return QPixmap::fromImage(renderSvgImage(resourcePath, logicalSize, dpr));
}

}  // namespace ui
