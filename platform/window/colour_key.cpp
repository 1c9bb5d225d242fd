#include "platform/window/colour_key.h"

#include <QBitmap>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

namespace platform {
void applyColourKey(QWidget* window, QColor key) {
    // Drawn whole, past the outline it has now.
    const qreal dpr = window->devicePixelRatioF();
    QPixmap shot(window->size() * dpr);
    shot.setDevicePixelRatio(dpr);
    shot.fill(Qt::transparent);
    window->render(&shot, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    shot.setDevicePixelRatio(1.0);
    QBitmap mask = shot.createMaskFromColor(key, Qt::MaskInColor);
    if (shot.size() != window->size()) mask = QBitmap::fromPixmap(mask.scaled(window->size()));
    const QRegion outline(mask);
    // A window on screen with this outline already is left alone: no flicker at its edge.
    if (outline.xored(window->mask()).isEmpty()) return;
    window->setMask(outline);
}

QRegion opaqueOutline(const QImage& image) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // Rows with the same runs are one band; a region is made of such bands, top to bottom.
    QList<QRect> rects;
    QList<QRect> band;
    QList<QRect> row;
    auto sameRuns = [](const QList<QRect>& a, const QList<QRect>& b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i].left() != b[i].left() || a[i].right() != b[i].right()) return false;
        }
        return true;
    };
    for (int y = 0; y < img.height(); ++y) {
        row.clear();
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width();) {
            if (qAlpha(line[x]) < 128) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < img.width() && qAlpha(line[x]) >= 128) ++x;
            row << QRect(from, y, x - from, 1);
        }
        if (!band.isEmpty() && sameRuns(band, row)) {
            for (QRect& r : band) r.setBottom(y);
            continue;
        }
        rects << band;
        band = row;
    }
    rects << band;
    QRegion outline;
    outline.setRects(rects.constData(), static_cast<int>(rects.size()));
    return outline;
}
}  // namespace platform
