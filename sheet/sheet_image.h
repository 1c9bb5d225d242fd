#pragma once
// The imported sheet (Image1 of the score-sheet window). Without stretching it shows its picture
// at the picture's own size and takes that size when a picture is loaded; with stretching it
// scales the picture to whatever size it is given. Without a picture it draws nothing, so the
// area's background shows.
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace sheet {

class SheetImage : public QWidget {
    Q_OBJECT
public:
    explicit SheetImage(QWidget* parent);

    // A null image empties the control and leaves its size; any other takes its own size
    // unless stretching is on.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    bool hasPicture() const { return !picture_.isNull(); }

    void setStretch(bool on);
    bool stretch() const { return stretch_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QImage picture_;
    bool stretch_ = false;
    QPixmap drawn_;  // the picture as painted at the current size and pixel ratio
};

}  // namespace sheet
