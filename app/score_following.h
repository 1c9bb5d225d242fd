#pragma once
// Following a score while it plays: the score box marks the token that sounds (an extra
// selection, so the caret, the selection and the text stay the user's) and keeps it in view; a
// small label over the box's lower right corner (its upper right while the mark is under it)
// tells "当前：0分12秒 / 共 1分40秒", the score's time at the step that sounds and its whole
// length, both at the speed chosen; with "提示下一个音" (the score box's right-click menu) the key
// of the next note lights green (app/key_lights.h). The score player calls step() at every step,
// before the step sounds, and ended() at the end of the text. A pause leaves the mark and the
// time on the paused note and puts the hint out; a stop, or the end, takes all of it away.
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <utility>
#include <vector>

class Form1;
class QLabel;
class QMenu;
namespace score {
struct PlayStep;
}

class ScoreFollowing {
public:
    explicit ScoreFollowing(Form1& f);
    ~ScoreFollowing();
    // The time label over the score box, the stop and pause buttons watched, the option read.
    void install();

    // One step of automatic performance at 1-based `pos` of `text` (the text the player reads).
    void step(const QString& text, int pos, const score::PlayStep& step);
    // The text was used up: the mark, the time and the hint go.
    void ended();

    // The score box's menu entry "提示下一个音".
    void addMenuOption(QMenu* menu);
    bool hintsNextNote() const { return hintNext_; }
    void setHintsNextNote(bool on);

    QLabel* timeLabel() const { return label_; }

private:
    // The score's timing at the player's speed, worked out once for a text.
    struct Timeline {
        QString text;
        int tickMs = -1;
        int instrumentCount = -1;
        int basePitch = -1;
        int totalMs = 0;
        std::vector<std::pair<int, int>> stepMs;  // head position → its time, by position
        std::vector<std::pair<int, int>> notes;   // head position → the offset it strikes
    };
    void updateTimeline(const QString& text);
    int timeAt(int pos) const;
    int nextNoteAfter(int pos) const;
    void showTime();
    void placeLabel();
    void paused();
    void clear();

    Form1& f;
    QLabel* label_ = nullptr;
    QTimer labelTimer_;  // the label follows at most four times a second
    Timeline timeline_;
    bool following_ = false;
    bool hintNext_ = false;
    int elapsedMs_ = 0;
    int lastWaitMs_ = 0;
    int lastPos_ = 0;  // the head of the step that sounded last
    int nextPos_ = 0;  // and the one it leads to
};
