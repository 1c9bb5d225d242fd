#pragma once
// Writes score text the way the player reads it back: each head with its length in ticks, the
// number left out where it equals the one carried from before, and a length past 99 ticks
// continued under "W".
#include <QString>

namespace score {

class ScoreWriter {
public:
    // `ticks` ≥ 1.
    void put(QChar head, long long ticks) {
        while (ticks > 99) {
            text += head;
            if (carried_ != 99) text += QString::number(99);
            carried_ = 99;
            ticks -= 99;
            head = QLatin1Char('W');
        }
        text += head;
        if (ticks != carried_) text += QString::number(ticks);
        carried_ = static_cast<int>(ticks);
    }
    QString text;

private:
    int carried_ = 0;  // 0: nothing carried yet (a number is always written)
};

}  // namespace score
