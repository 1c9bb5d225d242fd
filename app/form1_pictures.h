#pragma once
// The main window's pictures and its two multimedia controls, made in one place.
#include <QIcon>
#include <QPixmap>

class QObject;
class QWidget;
class RecorderControl;

namespace pictures {
QIcon windowIcon();
QPixmap keyboardMap(qreal dpr);
QWidget* makeAnimation(QWidget* parent);
RecorderControl* makeRecorderControl(QObject* parent);
}  // namespace pictures
