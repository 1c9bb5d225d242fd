#pragma once
// One on-screen key: an ivory white key with a shaded edge, or a glossy black key. While its
// note sounds it shows itself pressed: sunk into the key bed and lit amber. While a score plays it
// can also show that its note comes next: not pressed, its face tinted jade green.
#include <QWidget>

namespace ui {

class KeyWidget : public QWidget {
    Q_OBJECT
public:
    KeyWidget(int index, bool black, QWidget* parent);
    int index() const { return index_; }
    bool isBlack() const { return black_; }
    // Whether the key shows itself pressed; a change repaints it (queued, as update() is).
    void setLit(bool lit);
    bool isLit() const { return lit_; }
    // Whether the key shows that its note comes next; a sounding key shows itself pressed.
    void setNext(bool next);
    bool isNext() const { return next_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int index_;
    bool black_;
    bool lit_ = false;
    bool next_ = false;
};

}  // namespace ui
