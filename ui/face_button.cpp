#include "ui/face_button.h"

#include <QPainter>
#include <QTextOption>

namespace ui {

FaceButton::FaceButton(const QString& text, QColor face, QWidget* parent)
    : QPushButton(text, parent), face_(face) {}

void FaceButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const bool down = isDown();
    p.fillRect(r, face_);
    // A classic bevel: light top-left, dark bottom-right; swapped while pressed.
    const QColor light = face_.lighter(135), dark = face_.darker(170);
    p.setPen(down ? dark : light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(down ? light : dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    if (hasFocus()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(r.adjusted(3, 3, -4, -4));
    }
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAnywhere);
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : face_.darker(160));
    p.setFont(font());
    p.drawText(QRectF(r.adjusted(2, 2, -2, -2)).translated(down ? 1 : 0, down ? 1 : 0), text(),
               option);
}

}  // namespace ui
