#include "sheet/sheet_image.h"

#include <QPainter>
#include <cmath>

namespace sheet {

SheetImage::SheetImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);  // a press on the sheet drags the window
}

void SheetImage::setPicture(const QImage& picture) {
    picture_ = picture;
    drawn_ = QPixmap();
    if (!picture_.isNull() && !stretch_) resize(picture_.size());
    update();
}

void SheetImage::setStretch(bool on) {
    if (stretch_ == on) return;
    stretch_ = on;
    drawn_ = QPixmap();
    update();
}

void SheetImage::resizeEvent(QResizeEvent*) { drawn_ = QPixmap(); }

void SheetImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    if (drawn_.isNull()) {
        // One picture pixel to one logical pixel unscaled; scaled pictures are resampled once
        // per size at the screen's density, not at every paint.
        const qreal dpr = devicePixelRatioF();
        const QSize logical = stretch_ ? size() : picture_.size();
        const QSize device(int(std::lround(logical.width() * dpr)), int(std::lround(logical.height() * dpr)));
        drawn_ = QPixmap::fromImage(device == picture_.size()
                                        ? picture_
                                        : picture_.scaled(device, Qt::IgnoreAspectRatio,
                                                          Qt::SmoothTransformation));
        drawn_.setDevicePixelRatio(dpr);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, drawn_);
}

}  // namespace sheet
