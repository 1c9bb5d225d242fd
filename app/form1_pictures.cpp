#include "app/form1_pictures.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

#include "app/layout.h"
#include "controls/recorder_control.h"

namespace pictures {
namespace {
QImage renderSvgImage(const QString& resource, QSize size, qreal dpr) {
    QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer svg(resource);
    if (svg.isValid()) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
    }
    img.setDevicePixelRatio(dpr);
    return img;
}
}  // namespace

QIcon windowIcon() { return QIcon(QStringLiteral(":/icon.svg")); }

QPixmap form1Skin(qreal dpr) {
    QImage img = renderSvgImage(QStringLiteral(":/skin.svg"), QSize(1000, 400), dpr)
                     .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Non-premultiplied already: an edge pixel keeps the art's own colour.
            line[x] = qAlpha(line[x]) >= 128 ? (line[x] | 0xFF000000u) : 0u;
        }
    }
    return QPixmap::fromImage(img);
}

QPixmap keyboardMap(qreal dpr) {
    QImage img(QSize(910, 192) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::lightGray);
    img.setDevicePixelRatio(dpr);
    return QPixmap::fromImage(img);
}

QWidget* makeAnimation(QWidget* parent) { return new QWidget(parent); }

RecorderControl* makeRecorderControl(QObject* parent) { return new RecorderControl(parent); }
}  // namespace pictures
