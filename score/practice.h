#pragma once
// Practising a score (跟练): the notes of a score, or of a part of it, to be played in order on
// the keys, and how each press met them. Nothing here sounds or has a window: the caller says
// when a key was pressed and what time it is (milliseconds on any steady clock), so the tests run
// it on a clock of their own.
//
// The notes are what automatic performance strikes (score::scoreEvents at the practice's speed):
// rests, holds ("W", which keeps the note before it sounding) and instrument commands are not
// notes to press; a head that repeats the previous key is one. Each note keeps its time from the
// part's first note, so a practice in time runs exactly as the player would.
//
// Two ways to practise:
// - Waiting: the next note waits for its key. The right key moves on; any other key is a wrong
//   press counted against the note to play, and nothing moves.
// - In time (按节拍): from start() the notes come due at their times, after a lead of
//   kLeadInMs. A press belongs to the nearest note not yet judged whose window holds it: half
//   the gap to the note before and to the note after, at most kWindowMs either side. Its error
//   (press − due) is on time within ±kOnTimeMs, else early or late. The right key judges the
//   note; a wrong key is counted against it and leaves it open. A press no window holds is a
//   wrong press of its own. A note whose window has passed without its key is missed.
//
// Looping: at the end the part starts again (in time: right after the last note's own length).
// Every pass is kept (passes()); result() reports the last pass played to its end, or, before any
// pass has ended, the notes reached in the first.
#include <QString>
#include <optional>
#include <vector>

#include "score/practice_result.h"

namespace score {

struct PracticeTarget {
    int textPosition = 0;  // 0-based index of the note's head in the score text
    int length = 1;        // the head and its number
    int offset = 0;        // key-table offset (semitones above the base pitch)
    int dueMs = 0;         // from the part's first note
};

// The notes of `text` whose heads lie in [from, to) (0-based; to < 0: the end), at the speed
// of entry `speedIndex` of the speed list; `passMs` gets the part's length, from its first note
// to the end of its last.
std::vector<PracticeTarget> practiceNotes(const QString& text, int speedIndex, int from = 0, int to = -1,
                                          int* passMs = nullptr);

class Practice {
public:
    static constexpr int kOnTimeMs = 100;  // in time: this close either way is on time
    static constexpr int kWindowMs = 500;  // the most a press may lie from its note
    static constexpr int kLeadInMs = 1000;  // in time: from start() to the part's first note

    enum class Verdict { Right, Wrong, Early, OnTime, Late };

    struct Options {
        int speedIndex = 0;
        int from = 0, to = -1;  // the part: heads in [from, to); the whole score by default
        bool inTime = false;
        bool loop = false;
    };
    Practice(const QString& text, const Options& options);

    bool empty() const { return notes_.empty(); }
    const std::vector<PracticeTarget>& notes() const { return notes_; }

    void start(double nowMs);
    // A key pressed (its offset from the base pitch) at `nowMs`.
    Verdict press(int offset, double nowMs);
    // In time: the notes whose window has passed without their key are missed. press() does
    // this first too.
    void advance(double nowMs);

    bool finished() const { return finished_; }
    // The note the player is to press next, nothing once finished. In time: the first not judged.
    std::optional<PracticeTarget> toPlay() const;
    // In time: the note the score has reached at `nowMs` (the last one due), nothing before the
    // first. Waiting: the note to play.
    std::optional<PracticeTarget> reached(double nowMs) const;
    // The passes begun, each with its notes as far as they were reached.
    int passCount() const { return int(passes_.size()); }
    std::vector<PracticeResult> passes() const;

    PracticeResult result() const;

private:
    struct Slot {
        bool judged = false;
        bool pressed = false;  // judged by its key (not missed)
    };
    double dueAt(long n) const;  // in time: when note n (counted over the passes) is due
    double windowBefore(long n) const;
    double windowAfter(long n) const;
    long limit() const;  // one past the last note there is (without looping)
    void makePass(long n);
    PracticeNote& noteOf(long n);
    Slot& slotOf(long n);
    void judge(long n, std::optional<double> error);
    void moveOn();

    QString text_;
    Options options_;
    std::vector<PracticeTarget> notes_;
    int passMs_ = 0;
    double startMs_ = 0;
    bool started_ = false;
    bool finished_ = false;
    std::vector<PracticeResult> passes_;     // one per pass begun, every note of it listed
    std::vector<int> reach_;                 // per pass: how many of its notes were reached
    std::vector<std::vector<Slot>> slots_;   // in time: per pass
    int completed_ = 0;                      // passes played to their end
    long current_ = 0;                       // waiting: the note to play; in time: first not judged
    double since_ = 0;                       // waiting: when the note to play became it
};

}  // namespace score
