#include "score/score_events.h"

#include "play/keytable.h"

namespace score {

PlayStep playStep(const QString& text, int pos, int tickMs, int instrumentCount, std::int16_t& noteInterval) {
    PlayStep step;
    step.token = readToken(text, pos);
    const Token& t = step.token;
    if (t.kind == TokenKind::Instrument || t.kind == TokenKind::PassedOver) {
        step.instrument = true;
        if (t.kind == TokenKind::Instrument && t.number < instrumentCount) step.program = t.number;
        step.waitMs = kInstrumentWaitMs;
        step.nextPos = t.next();
        return step;
    }
    if (t.number > 0) noteInterval = static_cast<std::int16_t>(t.number * tickMs);
    if (noteInterval == 0) noteInterval = 1;
    step.waitMs = noteInterval;
    if (t.hasHead) step.keyCode = play::keyCodeForHead(t.head);
    step.nextPos = t.hasHead ? t.next() : pos + 1;
    step.ends = step.nextPos > text.size();
    return step;
}

ScoreEvents scoreEvents(const QString& fullText, const PerformanceSettings& settings) {
    ScoreEvents out;
    const QString text = fullText.left(kMaxScoreLength);
    std::int16_t noteInterval = settings.noteInterval;
    std::int16_t lastKey = settings.lastKeyCode;
    std::optional<int> sounding;  // the one note FSCX leaves on
    int now = 0;
    int pos = 1;
    auto add = [&](EventType type, int value, int velocity, int position) {
        out.events.append(ScoreEvent{now, type, value, velocity, position});
    };
    // Each step moves at least one position on, so this ends after the text's length + 1 steps.
    for (;;) {
        const PlayStep step = playStep(text, pos, settings.tickMs, settings.instrumentCount, noteInterval);
        if (step.instrument) {
            if (step.program) add(EventType::Program, *step.program, 0, pos);
            now += step.waitMs;
            pos = step.nextPos;
            continue;
        }
        if (step.keyCode >= 0) lastKey = step.keyCode;
        // play::FSCX: a key without a note leaves the sounding note alone; the rest stops it;
        // a note stops the previous one and starts again, even the same one.
        if (const play::KeyEntry* entry = play::keyForCode(lastKey)) {
            if (sounding) add(EventType::NoteOff, *sounding, 0, pos);
            sounding.reset();
            if (entry->offset != 0) {
                sounding = settings.basePitch + entry->offset;
                add(EventType::NoteOn, *sounding, settings.velocity, pos);
            }
        }
        if (step.ends) {
            if (sounding) add(EventType::NoteOff, *sounding, 0, pos);
            out.endMs = now;
            return out;
        }
        now += step.waitMs;
        pos = step.nextPos;
    }
}

}  // namespace score
