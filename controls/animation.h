#pragma once
// The little animated picture of the main window (120 × 168). It shows what the program is
// doing: 0 idle (a cicada on a leaf, a note softly pulsing above it), 1 recording (blinking
// red lamp, turning tape reels), 2 keyboard performance (notes bouncing over a keyboard),
// 3 recorder open (a cassette turning). Everything is painted here; it takes no input.
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace controls {

class AnimationWidget : public QWidget {
    Q_OBJECT
public:
    explicit AnimationWidget(QWidget* parent = nullptr);

    void setFrameNumber(int frame);  // 0–3; other values are clamped
    int frameNumber() const { return frame_; }

    QSize sizeHint() const override { return {120, 168}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void paintBackdrop(QPainter& p) const;

    QTimer timer_;
    QPixmap backdrop_;         // the still part of the picture for backdropFrame_
    int backdropFrame_ = -1;
    int frame_ = 0;
    int tick_ = 0;  // animation steps since the frame was set
};

}  // namespace controls
