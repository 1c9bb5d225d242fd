// The MIDI import on any file: what a user may pick in the import dialog. The first byte of the
// input also chooses the speed, the preferred key and the track.
#include "fuzz_file.h"
#include "score/midi_file.h"
#include "score/notation.h"
#include "score/score_events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    score::ImportOptions options;
    if (size > 0) {
        options.speedIndex = data[0] % 13;
        options.keyIndex = (data[0] >> 4) % 12;
        options.track = (data[0] & 0x80) ? (data[0] & 0x03) : 0;
    }
    const QString path = fuzz::writeInput(data, size, QStringLiteral("导入.mid"));
    const score::ImportResult r = score::importMidiFile(path, options);
    if (!r.ok()) {
        FUZZ_CHECK(!r.message.isEmpty() && r.text.isEmpty());
        return 0;
    }
    FUZZ_CHECK(r.keyIndex >= 0 && r.keyIndex < 12);
    FUZZ_CHECK(!r.text.isEmpty() && !score::scoreTooLong(r.text));
    FUZZ_CHECK(r.text.endsWith(QLatin1Char('Q')));
    // Only what the player reads as notes, rests, holds and instrument commands.
    for (const score::Token& t : score::tokenize(r.text)) {
        FUZZ_CHECK(t.kind == score::TokenKind::Note || t.kind == score::TokenKind::Rest ||
                   t.kind == score::TokenKind::Hold || t.kind == score::TokenKind::Instrument);
    }
    // The text plays: its notes stay within the keyboard's 65 keys of the key chosen.
    score::PerformanceSettings perf;
    perf.basePitch = play::basePitchFor(r.keyIndex);
    for (const score::ScoreEvent& e : score::scoreEvents(r.text, perf).events) {
        if (e.type == score::EventType::NoteOn) FUZZ_CHECK(e.value >= perf.basePitch && e.value <= perf.basePitch + 64);
    }
    // The report is there exactly when something was not kept.
    const int lost = r.offScale + r.octaveMoved + r.chordNotes + r.tooShort + r.split + r.instrumentsDropped;
    FUZZ_CHECK((lost > 0) == !r.report.isEmpty());
    return 0;
}
