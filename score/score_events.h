#pragma once
// What a score text does in time: the one reading the score player steps through and the MIDI
// export, the audio render and the tests run as a whole. playStep() is one step of the player
// (one head read, the wait it asks for, the key it sets, an instrument command, the end);
// scoreEvents() runs every step from the start and sounds the keys as play::FSCX does, one
// note at a time, the end of the text silencing whatever sounds.
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "play/key_and_speed.h"
#include "score/notation.h"

namespace score {

// An instrument command ("A" with or without its number) waits this long before the next head.
inline constexpr int kInstrumentWaitMs = 2;
// Entries of the instrument list (the General MIDI programs).
inline constexpr int kInstrumentCount = 128;

struct PlayStep {
    Token token;
    // An "A" head: sounds nothing, waits kInstrumentWaitMs. `program` is set when its number
    // names an entry of the instrument list.
    bool instrument = false;
    std::optional<int> program;
    // The key the step plays (the player's LastKeyCode); -1 keeps the previous key, which a
    // head that names no key repeats.
    std::int16_t keyCode = -1;
    int waitMs = 0;    // the wait before the next step
    int nextPos = 1;   // 1-based position of the next head
    bool ends = false; // the text is used up: everything is silenced after this step
};

// One step at 1-based `pos` of `text` (already cut to kMaxScoreLength). `noteInterval` is the
// wait carried from head to head: a head with a number sets it to number × tickMs, one without
// keeps it (0 counts as 1 ms).
PlayStep playStep(const QString& text, int pos, int tickMs, int instrumentCount, std::int16_t& noteInterval);

struct PerformanceSettings {
    int tickMs = play::tickFor(play::kDefaultSpeedIndex);
    int basePitch = play::basePitchFor(0);
    int velocity = 95;
    int instrumentCount = kInstrumentCount;
    std::int16_t noteInterval = 0;  // carried in from an earlier performance
    std::int16_t lastKeyCode = 0;   // the key the performance starts after (0: none)
};

enum class EventType : std::uint8_t { NoteOn, NoteOff, Program };

struct ScoreEvent {
    int ms = 0;      // from the first step
    EventType type = EventType::NoteOn;
    int value = 0;   // the note, or the program
    int velocity = 0;
    int position = 0;  // the head (1-based) of the step that sent it
    friend bool operator==(const ScoreEvent&, const ScoreEvent&) = default;
};

struct ScoreEvents {
    QList<ScoreEvent> events;
    int endMs = 0;  // when the last step ran: every note is off from here
};

ScoreEvents scoreEvents(const QString& text, const PerformanceSettings& settings);

}  // namespace score
