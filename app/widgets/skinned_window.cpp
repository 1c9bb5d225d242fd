/*
 * Shows a frameless window whose outline comes from an SVG skin. The constructor fills the
 * background with the key colour and renders the skin once into a pixmap; each paint lays that
 * pixmap over the background, so the key colour shows wherever the skin is clear.
 */
#include "app/widgets/skinned_window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "app/artwork.h"
#include "platform/ui/fonts.h"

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

    QImage img = renderSvgImage(skinSvg, skinSize, devicePixelRatioF())
                     .convertToFormat(QImage::Format_ARGB32);
    // Alpha is made all or nothing: 0x80123456 becomes 0xFF123456, 0x7F123456 becomes 0. A
    // half-clear edge would blend with the key colour into a shade that no longer equals it.
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Non-premultiplied already: an edge pixel keeps the art's own colour.
            line[x] = qAlpha(line[x]) >= 128 ? (line[x] | 0xFF000000u) : 0u;
        }
    }
    skin_ = QPixmap::fromImage(img);
}

SkinnedWindow::~SkinnedWindow() {
    // The children are deleted later, in QWidget's destructor; muted here, they cannot call
    // handlers of a window that is already half gone.
    for (QObject* o : findChildren<QObject*>()) o->blockSignals(true);
}

QObject* SkinnedWindow::control(const QString& name) const {
    for (QObject* o : findChildren<QObject*>()) {
        if (o->objectName() == name) return o;
    }
    return nullptr;
}

void SkinnedWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, skin_);
}

void SkinnedWindow::mousePressEvent(QMouseEvent* e) {
    // windowHandle() is null until the native window exists. The window system carries out the
    // move, so no mouse tracking is needed here.
    if (e->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
}

namespace ui {

QString controlName(const char* name, int index) {
    const QString n = QString::fromUtf8(name);
    // controlName("A", 2) gives "A(2)", controlName("A", -1) gives "A".
    return index < 0 ? n : QStringLiteral("%1(%2)").arg(n).arg(index);
}

void applyLook(QWidget* w, const layout::Font& font, std::int32_t background,
               std::int32_t foreground, const QRect& twips) {
    if (font.family) {
        QFont f(QString::fromUtf8(font.family));
        f.setPointSizeF(font.points);
        f.setBold(font.bold);
        w->setFont(f);
    }
    QPalette pal = w->palette();
    // A negative colour leaves the palette's own; 0 is a real colour, black.
    if (background >= 0) {
        const QColor c = QColor::fromRgb(static_cast<QRgb>(background));
        pal.setColor(QPalette::Window, c);
        pal.setColor(QPalette::Base, c);
        pal.setColor(QPalette::Button, c);
    }
    if (foreground >= 0) {
        const QColor c = QColor::fromRgb(static_cast<QRgb>(foreground));
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::Text, c);
        pal.setColor(QPalette::ButtonText, c);
    }
    w->setPalette(pal);
    w->setGeometry(layout::toPixels(twips));
}

}  // namespace ui
