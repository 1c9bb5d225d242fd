/*
 * Makes the window's icon, map picture and two multimedia controls, each call a new one.
 */
#include "app/form1_pictures.h"

#include <QImage>
#include <QWidget>

#include "app/artwork.h"
#include "app/keyboard_map.h"
#include "controls/animation.h"
#include "controls/recorder_control.h"

namespace pictures {

QIcon windowIcon() { return QIcon(renderSvg(QStringLiteral(":/icon.svg"), QSize(32, 32), 2.0)); }

QPixmap keyboardMap(qreal dpr) { return QPixmap::fromImage(keyboardMapImage(dpr)); }

// The parent deletes the widget; with a null parent the caller must.
QWidget* makeAnimation(QWidget* parent) { return new AnimationWidget(parent); }

RecorderControl* makeRecorderControl(QObject* parent) { return new RecorderControl(parent); }
}  // namespace pictures
