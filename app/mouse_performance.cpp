/*
 * Turns pointer moves over the on-screen keys into notes on channel 0. The event filter sees a
 * key's presses and moves, dragTo() works out which keys the path crossed, and Picture1_DragOver()
 * swaps the last note for the next. Qt keeps sending a drag's moves to the key first pressed, so
 * positions are mapped to the window and looked up there. Keys respond only while the drag mode is
 * on.
 */
#include "app/mouse_performance.h"

#include <QLabel>
#include <QMouseEvent>
#include <cmath>

#include "app/form1.h"
#include "app/practice_mode.h"
#include "ui/key_widget.h"
#include "midi/midiout.h"
#include "play/fscx.h"

void MousePerformance::install() {
    for (ui::KeyWidget* key : f.Picture1) key->installEventFilter(this);
    // Without tracking, Qt reports moves only while a button is down.
    f.Label1->setMouseTracking(true);
    f.Label1->installEventFilter(this);
}

void MousePerformance::Picture1_DragOver(std::int16_t index, std::int16_t /*state*/) {
    auto& s = f.st;
    // The state is not looked at: Enter, Leave and Over are handled alike. The one case passed
    // over is the last key again while MouseNoteLast is false.
    if (index != s.LastMouseKey || s.MouseNoteLast) {
        NoteOff(0, static_cast<std::int16_t>(play::startedBase(s.MouseBasePitch, s.BasePitch) + s.LastMouseKey));
        NoteOn(0, static_cast<std::int16_t>(s.BasePitch + index), s.Velocity);
        // Keeps the base this note was started on for its release next time, when BasePitch may
        // have moved.
        s.MouseBasePitch = s.BasePitch;
        s.LastMouseKey = index;
        s.MouseNoteLast = true;
        if (f.practice) f.practice->played(index);
    }
}

void MousePerformance::Label1_MouseMove() {
    auto& s = f.st;
    play::silenceAllKeys(s);
}

int MousePerformance::keyAt(QPoint windowPos) const {
    // The topmost control under the pointer: a black key over two white keys, an overlay over
    // the keys it covers.
    QWidget* w = f.childAt(windowPos);
    auto* key = qobject_cast<ui::KeyWidget*>(w);
    return key ? key->index() : -1;
}

void MousePerformance::dragTo(QPoint windowPos) {
    // Walk the path in small steps so a fast drag still passes every key it crossed.
    const QPoint delta = windowPos - lastPos_;
    // One step per 4 pixels of the longer axis, at least one: a move of (30, 10) takes ceil(7.5) =
    // 8 steps.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::abs(delta.x()),
                                                                        std::abs(delta.y())) / 4.0)));
    bool crossed = false;
    for (int i = 1; i <= steps; ++i) {
        // Measured from lastPos_ each time, so rounding does not add up and the last step lands on
        // windowPos.
        const QPoint p = lastPos_ + delta * i / steps;
        const int key = keyAt(p);
        if (key == dragKey_) {
            // A move that stays within one key is one notification over it.
            if (i == steps && !crossed && key >= 0)
                Picture1_DragOver(static_cast<std::int16_t>(key), Over);
            continue;
        }
        crossed = true;
        // Off the keys dragKey_ is -1, so moving into a gap sends Leave alone and coming out of it
        // Enter alone.
        if (dragKey_ >= 0) Picture1_DragOver(static_cast<std::int16_t>(dragKey_), Leave);
        dragKey_ = key;
        if (key >= 0) Picture1_DragOver(static_cast<std::int16_t>(key), Enter);
    }
    lastPos_ = windowPos;
}

bool MousePerformance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == f.Label1) {
        if (event->type() == QEvent::MouseMove && !dragging_) Label1_MouseMove();
        return false;
    }
    auto* key = qobject_cast<ui::KeyWidget*>(watched);
    if (!key || !dragMode_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) return false;
            dragging_ = true;
            dragKey_ = key->index();
            lastPos_ = key->mapTo(&f, me->position().toPoint());
            Picture1_DragOver(static_cast<std::int16_t>(dragKey_), Enter);
            // True keeps the event from the key widget itself.
            return true;
        }
        case QEvent::MouseMove: {
            if (!dragging_) return false;
            auto* me = static_cast<QMouseEvent*>(event);
            dragTo(key->mapTo(&f, me->position().toPoint()));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton || !dragging_) return false;
            // Releasing sends nothing: the note sounds on.
            dragging_ = false;
            dragKey_ = -1;
            return true;
        }
        default:
            return false;
    }
}
