#pragma once
// A push button painted flat in its face colour with a raised edge. A caption that does not fit
// the width wraps between any two characters, so the tall narrow buttons read top to bottom.
#include <QPushButton>

namespace ui {

class FaceButton : public QPushButton {
    Q_OBJECT
public:
    FaceButton(const QString& text, QColor face, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor face_;
};

}  // namespace ui
