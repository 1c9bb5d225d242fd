#include "ui/artwork.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#include "platform/resources.h"

namespace ui {

QImage renderSvgImage(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    platform::ensureResources();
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

QPixmap renderSvg(const QString& resourcePath, QSize logicalSize, qreal dpr) {
    return QPixmap::fromImage(renderSvgImage(resourcePath, logicalSize, dpr));
}

}  // namespace ui
