#pragma once
// One on-screen key: an ivory white key with a shaded edge, or a glossy black key.
#include <QWidget>

namespace ui {

class KeyWidget : public QWidget {
    Q_OBJECT
public:
    KeyWidget(int index, bool black, QWidget* parent);
    int index() const { return index_; }
    bool isBlack() const { return black_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int index_;
    bool black_;
};

}  // namespace ui
