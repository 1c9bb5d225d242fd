#pragma once
// What a practice of a score (跟练) leaves: each note of the part practised with how it was met,
// and the figures the result window shows. Written by the practice, read by the result window and
// kept, much shortened, in the score's practice history.
#include <QString>
#include <optional>
#include <vector>

namespace score {

struct PracticeNote {
    int textPosition = 0;  // where the note's head is in the score text
    int offset = 0;        // the key table's offset of the note
    double dueMs = 0;      // the note's time from the start of the part, at the practice's speed
    int wrongBefore = 0;   // wrong presses made while it was the note to play
    // Waiting practice: from the note becoming the one to play to its right press.
    double waitedMs = 0;
    // Practice in time (按节拍): the press's time minus the note's (negative: early); nothing
    // when the note was missed.
    std::optional<double> errorMs;
};

struct PracticeResult {
    QString scoreName;   // the record's file name; empty for the score box's own text
    QString scoreText;   // the text practised (whole score, also when a part was)
    bool inTime = false;  // 按节拍: the score ran at its speed and judged each press
    int speedIndex = 0;
    bool finished = false;  // reached the end (false: ended early with Esc or the menu)
    std::vector<PracticeNote> notes;  // the notes reached, in order
    int wrongPresses = 0;

    // Notes right at the first press (no wrong press before them; in time: also not missed).
    int rightFirst() const {
        int n = 0;
        for (const PracticeNote& p : notes) n += p.wrongBefore == 0 && (!inTime || p.errorMs.has_value());
        return n;
    }
    // Share of notes right at the first press, 0–1 (0 for no notes).
    double accuracy() const { return notes.empty() ? 0.0 : double(rightFirst()) / double(notes.size()); }
};

}  // namespace score
