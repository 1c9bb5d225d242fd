#pragma once
// The main window's pictures and its two multimedia controls, made in one place.
#include <QIcon>
#include <QPixmap>

class QObject;
class QWidget;
class RecorderControl;

namespace pictures {
QIcon windowIcon();
// The skin with a hard edge: every pixel either fully drawn or fully see-through, so the colour
// key cuts it cleanly and no green fringe shows.
QPixmap form1Skin(qreal dpr);
QPixmap keyboardMap(qreal dpr);
QWidget* makeAnimation(QWidget* parent);
RecorderControl* makeRecorderControl(QObject* parent);
}  // namespace pictures
