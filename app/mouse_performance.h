#pragma once
// Playing the on-screen keys with the mouse: press on a key and drag over the keyboard; the
// orange mute pad silences every key when the pointer moves over it outside a drag.
#include <QObject>
#include <QPoint>
#include <cstdint>

class Form1;

class MousePerformance : public QObject {
public:
    explicit MousePerformance(Form1& f) : f(f) {}
    void install();
    void setDragMode(bool on) { dragMode_ = on; }

    // The notifications of the keys and of the mute pad.
    enum DragState : std::int16_t { Enter = 0, Leave = 1, Over = 2 };
    void Picture1_DragOver(std::int16_t index, std::int16_t state);
    void Label1_MouseMove();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int keyAt(QPoint windowPos) const;
    void dragTo(QPoint windowPos);

    Form1& f;
    bool dragMode_ = false;
    bool dragging_ = false;
    int dragKey_ = -1;  // key under the pointer during the drag, -1 for none
    QPoint lastPos_;
};
