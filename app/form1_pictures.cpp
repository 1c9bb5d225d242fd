#include "app/form1_pictures.h"

#include <QImage>
#include <QWidget>

#include "app/artwork.h"
#include "app/keyboard_map.h"
#include "controls/animation.h"
#include "controls/recorder_control.h"

namespace pictures {

QIcon windowIcon() { return QIcon(renderSvg(QStringLiteral(":/icon.svg"), QSize(32, 32), 2.0)); }

QPixmap form1Skin(qreal dpr) {
    QImage img = renderSvgImage(QStringLiteral(":/skin.svg"), QSize(1000, 400), dpr)
                     .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Non-premultiplied already: an edge pixel keeps the art's own colour.
            line[x] = qAlpha(line[x]) >= 128 ? (line[x] | 0xFF000000u) : 0u;
        }
    }
    return QPixmap::fromImage(img);
}

QPixmap keyboardMap(qreal dpr) { return QPixmap::fromImage(keyboardMapImage(dpr)); }

QWidget* makeAnimation(QWidget* parent) { return new AnimationWidget(parent); }

RecorderControl* makeRecorderControl(QObject* parent) { return new RecorderControl(parent); }
}  // namespace pictures
