#pragma once
// A push button painted flat in its face colour with a raised edge. A Chinese caption that does
// not fit the width wraps between any two characters, so the tall narrow buttons read top to
// bottom; a caption in a Latin script is fitted as captionLayout() says.
#include <QPushButton>

namespace ui {

class FaceButton : public QPushButton {
    Q_OBJECT
public:
    FaceButton(const QString& text, QColor face, QWidget* parent);

    // How the caption is drawn at the button's present size and text.
    struct Caption {
        QFont font;
        bool rotated;
        bool wrapAnywhere;
    };
    Caption captionLayout() const;

  protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor face_;
};

}  // namespace ui
