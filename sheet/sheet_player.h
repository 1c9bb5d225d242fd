#pragma once
// The 简谱 sheet played by itself: the score it was typeset from, step by step on this window's
// own device, instrument, key and speed, the sounding note marked on the sheet (amber) and, with
// "提示下一个音" chosen, the next note too (green); the page turns to the note. Started and
// stopped from the sheet's right-click menu, stopped by Esc, by another sheet and by leaving the
// window; at the end of the score everything is silenced and the marks go.
#include <QString>
#include <cstdint>
#include <functional>

class Yupuct;
namespace score {
class StepTimer;
}

class SheetPlayer {
public:
    explicit SheetPlayer(Yupuct& w);
    ~SheetPlayer();
    void start();
    void stop();
    bool playing() const;

private:
    void step();
    void endScoreNote();
    int nextNoteAfter(int pos) const;

    Yupuct& w;
    score::StepTimer* timer_;
    QString text_;
    int pos_ = 1;
    std::int16_t noteInterval_ = 0;
};
