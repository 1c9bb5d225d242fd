#pragma once
// One on-screen key: an ivory white key with a shaded edge, or a glossy black key. While its
// note sounds it shows itself pressed: sunk into the key bed and lit amber.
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

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int index_;
    bool black_;
    bool lit_ = false;
};

}  // namespace ui
