#include "platform/window/colour_key.h"

#include <QBitmap>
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
}  // namespace platform
