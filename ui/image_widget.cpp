/*
 * Draws the resource stretched over the whole widget, as a vector picture if it parses as SVG and
 * as a pixmap if not. A left press emits clicked().
 */
#include "ui/image_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace ui {

void ImageWidget::paintEvent(QPaintEvent*) {
    if (resource_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer svg(resource_);
    if (svg.isValid()) {
        svg.render(&p, QRectF(rect()));
    } else {
        p.drawPixmap(rect(), QPixmap(resource_));
    }
}

void ImageWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit clicked();
}

}  // namespace ui
