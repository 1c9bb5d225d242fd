#include "platform/window/colour_key.h"

#include <QBitmap>
#include <QPixmap>
#include <QWidget>

namespace platform {
void applyColourKey(QWidget* window, QColor key) {
    window->clearMask();
    QPixmap shot = window->grab();
    shot.setDevicePixelRatio(1.0);
    QBitmap mask = shot.createMaskFromColor(key, Qt::MaskInColor);
    if (shot.size() != window->size()) mask = QBitmap::fromPixmap(mask.scaled(window->size()));
    window->setMask(mask);
}
}  // namespace platform
