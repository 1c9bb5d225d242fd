#pragma once
#include <QColor>
class QWidget;
namespace platform {
// Makes every pixel of exactly this colour see-through: the window takes the outline of what is
// drawn on it. Computed from the window as it looks now (skin and controls).
void applyColourKey(QWidget* window, QColor key);
}  // namespace platform
