#include "ui/key_widget.h"

#include <QLinearGradient>
#include <QPainter>

namespace ui {

namespace {

// The pressed look: the amber of the lamps on the keyboard map, strong enough to be seen from
// across the room, with the shading of a key sunk a little into the bed.
void paintLitWhite(QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xB0, 0x5A, 0x00));     // shadow of the key in front of it
    g.setColorAt(0.04, QColor(0xFF, 0x9E, 0x10));
    g.setColorAt(0.6, QColor(0xFF, 0xB8, 0x30));
    g.setColorAt(0.96, QColor(0xFF, 0xD2, 0x60));
    g.setColorAt(1, QColor(0xD0, 0x7A, 0x10));
    p.fillRect(r, g);
    // A glow down the middle of the key.
    QLinearGradient glow(r.topLeft(), r.topRight());
    glow.setColorAt(0, QColor(255, 255, 255, 0));
    glow.setColorAt(0.5, QColor(255, 240, 190, 90));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(r.adjusted(1, 2, -1, -3), glow);
    p.setPen(QColor(0x8A, 0x42, 0x00));
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void paintLitBlack(QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor(0xA0, 0x48, 0x00));
    g.setColorAt(0.5, QColor(0xFF, 0x9A, 0x00));
    g.setColorAt(1, QColor(0x90, 0x40, 0x00));
    p.fillRect(r, QColor(0x30, 0x14, 0x00));
    // Pressed: the face reaches further down, the front edge almost disappears.
    p.fillRect(r.adjusted(2, 0, -2, -3), g);
    p.fillRect(QRectF(r.left() + 3, r.bottom() - 6, r.width() - 6, 3), QColor(0xFF, 0xD2, 0x6E));
}

// The next key: the green of the band on the program's icon, a "ready" beside the amber of a
// pressed key that no one mistakes for it; the key stays up, shaded as at rest.
void paintNextWhite(QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xA8, 0xD8, 0xC0));
    g.setColorAt(0.08, QColor(0xC8, 0xF2, 0xDC));
    g.setColorAt(0.7, QColor(0x8E, 0xE0, 0xB8));
    g.setColorAt(0.93, QColor(0x5C, 0xC8, 0x96));
    g.setColorAt(1, QColor(0x3A, 0x90, 0x6A));
    p.fillRect(r, g);
    p.setPen(QColor(0x2E, 0x6E, 0x52));
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void paintNextBlack(QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor(0x0C, 0x40, 0x2C));
    g.setColorAt(0.5, QColor(0x2A, 0xA8, 0x74));
    g.setColorAt(1, QColor(0x08, 0x38, 0x26));
    p.fillRect(r, Qt::black);
    p.fillRect(r.adjusted(2, 0, -2, -6), g);
    p.fillRect(QRectF(r.left() + 3, r.bottom() - 10, r.width() - 6, 5), QColor(0x7C, 0xE0, 0xB0));
}

}  // namespace

KeyWidget::KeyWidget(int index, bool black, QWidget* parent)
    : QWidget(parent), index_(index), black_(black) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setPalette(QPalette(black ? Qt::black : Qt::white));
}

void KeyWidget::setLit(bool lit) {
    if (lit == lit_) return;
    lit_ = lit;
    update();
}

void KeyWidget::setNext(bool next) {
    if (next == next_) return;
    next_ = next;
    update();
}

void KeyWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    if (lit_) {
        black_ ? paintLitBlack(p, r) : paintLitWhite(p, r);
        return;
    }
    if (next_) {
        black_ ? paintNextBlack(p, r) : paintNextWhite(p, r);
        return;
    }
    if (black_) {
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, QColor(0x10, 0x10, 0x10));
        g.setColorAt(0.5, QColor(0x38, 0x38, 0x38));
        g.setColorAt(1, QColor(0x05, 0x05, 0x05));
        p.fillRect(r, Qt::black);
        p.fillRect(r.adjusted(2, 0, -2, -6), g);
        p.fillRect(QRectF(r.left() + 3, r.bottom() - 10, r.width() - 6, 5), QColor(0x55, 0x55, 0x55));
        return;
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xE8, 0xE8, 0xE8));
    g.setColorAt(0.08, Qt::white);
    g.setColorAt(0.93, QColor(0xFA, 0xFA, 0xF5));
    g.setColorAt(1, QColor(0xC8, 0xC8, 0xC0));
    p.fillRect(r, g);
    p.setPen(QColor(0x70, 0x70, 0x70));
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

}  // namespace ui
