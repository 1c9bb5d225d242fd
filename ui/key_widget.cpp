#include "ui/key_widget.h"

#include <QLinearGradient>
#include <QPainter>

namespace ui {

KeyWidget::KeyWidget(int index, bool black, QWidget* parent)
    : QWidget(parent), index_(index), black_(black) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setPalette(QPalette(black ? Qt::black : Qt::white));
}

void KeyWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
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
