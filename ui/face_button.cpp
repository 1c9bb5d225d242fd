#include "ui/face_button.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>
#include <algorithm>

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
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : face_.darker(160));
    const QRectF room = QRectF(r.adjusted(2, 2, -2, -2)).translated(down ? 1 : 0, down ? 1 : 0);
    const Caption caption = captionLayout();
    p.setFont(caption.font);
    if (caption.rotated) {
        // Read from the bottom up, as the spine of a book on a shelf.
        p.translate(room.center());
        p.rotate(-90);
        p.drawText(QRectF(-room.height() / 2, -room.width() / 2, room.height(), room.width()),
                   Qt::AlignCenter, text());
        return;
    }
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(caption.wrapAnywhere ? QTextOption::WrapAnywhere : QTextOption::WordWrap);
    p.drawText(room, text(), option);
}

namespace {
bool hasHanCharacters(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.script() == QChar::Script_Han; });
}
}  // namespace

// Chinese captions stand one character under another in the tall buttons and are never
// changed. A caption in a Latin script (the English interface) would be broken mid-word there:
// it is turned on its side in a tall narrow button instead, wraps between words otherwise, and
// gets a smaller font when it still does not fit (never below 7 points).
FaceButton::Caption FaceButton::captionLayout() const {
    Caption c{font(), false, true};
    if (hasHanCharacters(text()) || text().isEmpty()) return c;
    c.wrapAnywhere = false;
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    c.rotated = inner.height() > 2 * inner.width();
    const QRect room =
        c.rotated ? QRect(0, 0, inner.height(), inner.width()) : QRect(QPoint(), inner.size());
    for (qreal points = c.font.pointSizeF(); points >= 7; points -= 0.5) {
        c.font.setPointSizeF(points);
        const QRect needed =
            QFontMetrics(c.font).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, text());
        if (needed.width() <= room.width() && needed.height() <= room.height()) break;
    }
    return c;
}

}  // namespace ui
