#pragma once
// A frameless window whose face is its artwork. The skin is drawn with a hard edge over the
// window's key colour (a pixel is either fully painted or fully see-through), so the colour key
// cuts a clean outline with no fringe; pressing on the skin moves the window.
#include <QPixmap>
#include <QRegion>
#include <QWidget>
#include <cstdint>


namespace ui {

class SkinnedWindow : public QWidget {
    Q_OBJECT
public:
    SkinnedWindow(const QString& objectName, const QString& caption, QSize clientSize,
                  QColor keyColour, const QString& skinSvg, QSize skinSize,
                  QWidget* parent = nullptr);
    // Blocks every child's signals first: closing moves the focus out of the lists, which would
    // raise their handling into handler groups that are gone by then.
    ~SkinnedWindow() override;

    QColor keyColour() const { return key_; }
    // Where the skin is drawn (its opaque pixels), in the window's coordinates.
    QRegion skinOutline() const;
    // Any control by its layout name ("Picture1(5)" for an element of a control array).
    QObject* control(const QString& name) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QColor key_;
    QPixmap skin_;
};

}  // namespace ui
