/*
 * A frameless window of fixed size that paints a skin picture over a background of the key colour.
 * The skin is rendered once, in the constructor, and reused by each paint and by skinOutline().
 */
#include "ui/skinned_window.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "ui/artwork.h"
#include "platform/ui/fonts.h"

namespace ui {

SkinnedWindow::SkinnedWindow(const QString& objectName, const QString& caption, QSize clientSize,
                             QColor keyColour, const QString& skinSvg, QSize skinSize,
                             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), key_(keyColour) {
    platform::installChineseFontSubstitutes();
    setObjectName(objectName);
    setWindowTitle(caption);
    setFixedSize(clientSize);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, keyColour);
    setPalette(pal);
    setAutoFillBackground(true);

    skin_ = QPixmap::fromImage(skinImage(skinSvg, skinSize, devicePixelRatioF()));
}

SkinnedWindow::~SkinnedWindow() {
    // The children are deleted later, by the base class, when a derived window's members are
    // already gone. Blocking their signals keeps handlers from running then.
    for (QObject* o : findChildren<QObject*>()) o->blockSignals(true);
}

QObject* SkinnedWindow::control(const QString& name) const {
    for (QObject* o : findChildren<QObject*>()) {
        if (o->objectName() == name) return o;
    }
    return nullptr;
}

QRegion SkinnedWindow::skinOutline() const {
    QImage drawn = skin_.toImage();
    // The skin may hold more pixels than the window has units: 600 × 400 at ratio 2 is scaled to
    // 300 × 200, so the region fits window coordinates.
    const QSize logical = (QSizeF(drawn.size()) / drawn.devicePixelRatio()).toSize();
    if (drawn.size() != logical) drawn = drawn.scaled(logical);
    return QRegion(QBitmap::fromImage(drawn.createAlphaMask()));
}

void SkinnedWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, skin_);
}

void SkinnedWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
}

}  // namespace ui
