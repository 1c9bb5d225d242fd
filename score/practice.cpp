/*
 * Turns a score into a list of timed notes and judges key presses against it, either waiting for
 * the right key or holding the player to the beat. Notes are numbered straight on through the
 * passes: with count notes in the part, note n is entry n % count of pass n / count. start() has
 * to come first; after it press() and advance() settle notes and move current_ forward. The
 * per-pass lists passes_, reach_ and slots_ grow together in makePass(), and passes() hands out
 * copies cut to what was reached.
 */
#include "score/practice.h"

#include <climits>
#include <cmath>

#include "play/key_and_speed.h"
#include "score/notation.h"
#include "score/score_events.h"

namespace score {

std::vector<PracticeTarget> practiceNotes(const QString& text, int speedIndex, int from, int to, int* passMs) {
    PerformanceSettings settings;
    settings.tickMs = play::tickFor(speedIndex);
    // The same base is taken off e.value below, so the offsets do not depend on the key chosen
    // elsewhere.
    settings.basePitch = play::basePitchFor(0);
    const ScoreEvents timed = scoreEvents(text, settings);
    std::vector<PracticeTarget> notes;
    int lastPos = -1;  // 1-based head of the part's last note
    for (const ScoreEvent& e : timed.events) {
        if (e.type != EventType::NoteOn) continue;
        // Event positions are 1-based; from, to and textPosition are 0-based.
        const int at = e.position - 1;
        if (at < from || (to >= 0 && at >= to)) continue;
        const Token t = readToken(text, e.position);
        notes.push_back({at, t.hasHead ? t.next() - e.position : 1, e.value - settings.basePitch, e.ms});
        lastPos = e.position;
    }
    if (notes.empty()) {
        if (passMs) *passMs = 0;
        return notes;
    }
    const int firstMs = notes.front().dueMs;
    for (PracticeTarget& n : notes) n.dueMs -= firstMs;
    // The last note lasts until the next step that sends anything; at the end of the text, as
    // long as its head asks (a head without a number: as long as the note before it).
    const Token last = readToken(text, lastPos);
    // dueMs already counts from the first note here, so firstMs is added back to compare with
    // event times. At a tick of 100 ms, a last head with the number 4 ends 400 ms after it starts.
    int endMs = notes.back().dueMs + firstMs +
                (last.number > 0 ? last.number * settings.tickMs
                 : notes.size() > 1 ? notes.back().dueMs - notes[notes.size() - 2].dueMs
                                    : settings.tickMs);
    for (const ScoreEvent& e : timed.events) {
        if (e.position > lastPos) {
            endMs = e.ms;
            break;
        }
    }
    // At least 1 ms beyond the last note, so a pass never has length zero; reached() takes a
    // remainder by it.
    if (passMs) *passMs = std::max(endMs - firstMs, notes.back().dueMs + 1);
    return notes;
}

Practice::Practice(const QString& text, const Options& options) : text_(text), options_(options) {
    notes_ = practiceNotes(text, options.speedIndex, options.from, options.to, &passMs_);
}

long Practice::limit() const { return options_.loop ? LONG_MAX : long(notes_.size()); }

// Adds passes up to the one that holds note n. The note list must not be empty, as its size is the
// divisor. Growing passes_ can move its elements, so take a reference to a pass only after this
// has run.
void Practice::makePass(long n) {
    const auto count = long(notes_.size());
    while (long(passes_.size()) <= n / count) {
        PracticeResult pass;
        pass.scoreText = text_;
        pass.inTime = options_.inTime;
        pass.speedIndex = options_.speedIndex;
        for (const PracticeTarget& t : notes_) {
            PracticeNote note;
            note.textPosition = t.textPosition;
            note.offset = t.offset;
            note.dueMs = t.dueMs;
            pass.notes.push_back(note);
        }
        passes_.push_back(std::move(pass));
        reach_.push_back(0);
        slots_.emplace_back(notes_.size());
    }
}

PracticeNote& Practice::noteOf(long n) {
    makePass(n);
    const auto count = long(notes_.size());
    return passes_[std::size_t(n / count)].notes[std::size_t(n % count)];
}

Practice::Slot& Practice::slotOf(long n) {
    makePass(n);
    const auto count = long(notes_.size());
    return slots_[std::size_t(n / count)][std::size_t(n % count)];
}

// With 4 notes and a pass of 2000 ms, n = 5 is the second note of the second pass; if that note is
// due at 500, the result is startMs_ + 1000 + 2000 + 500.
double Practice::dueAt(long n) const {
    const auto count = long(notes_.size());
    return startMs_ + kLeadInMs + double(n / count) * passMs_ + notes_[std::size_t(n % count)].dueMs;
}

// Neighbouring windows meet halfway: notes 300 ms apart get 150 ms each. At 2000 ms apart the cap
// leaves the middle 1000 ms to no note.
double Practice::windowBefore(long n) const {
    if (n == 0) return kWindowMs;
    return std::min<double>(kWindowMs, (dueAt(n) - dueAt(n - 1)) / 2);
}

double Practice::windowAfter(long n) const {
    if (n + 1 >= limit()) return kWindowMs;
    return std::min<double>(kWindowMs, (dueAt(n + 1) - dueAt(n)) / 2);
}

void Practice::start(double nowMs) {
    startMs_ = nowMs;
    since_ = nowMs;
    started_ = true;
    // A practice without notes is finished at once, which keeps press() and advance() from
    // dividing by a count of zero.
    finished_ = notes_.empty();
    if (!notes_.empty()) makePass(0);
}

void Practice::judge(long n, std::optional<double> error) {
    Slot& slot = slotOf(n);
    slot.judged = true;
    slot.pressed = error.has_value();
    noteOf(n).errorMs = error;
    const auto count = long(notes_.size());
    int& reach = reach_[std::size_t(n / count)];
    // Notes can be judged out of order, so the reach must not shrink: judging index 4 gives 5, and
    // judging index 3 afterwards leaves it at 5.
    reach = std::max(reach, int(n % count) + 1);
}

void Practice::moveOn() {
    const auto count = long(notes_.size());
    // The limit is tested first because slotOf() would otherwise create a pass beyond the end.
    // When looping, stepping over the last note makes the next pass here.
    while (current_ < limit() && slotOf(current_).judged) {
        ++current_;
        if (current_ % count == 0) completed_ = int(current_ / count);
    }
    if (current_ >= limit()) finished_ = true;
}

void Practice::advance(double nowMs) {
    if (!started_ || finished_ || !options_.inTime) return;
    // Windows end in note order, so the first one still open ends the search. The comparison is
    // strict: a press exactly at the end of a window still counts.
    for (long n = current_; n < limit() && dueAt(n) + windowAfter(n) < nowMs; ++n) {
        if (!slotOf(n).judged) judge(n, std::nullopt);
    }
    moveOn();
}

Practice::Verdict Practice::press(int offset, double nowMs) {
    if (!started_ || finished_) return Verdict::Wrong;
    const auto count = long(notes_.size());
    if (!options_.inTime) {
        // noteOf() creates the pass if needed, so it must run before passes_ is indexed.
        PracticeNote& note = noteOf(current_);
        PracticeResult& pass = passes_[std::size_t(current_ / count)];
        if (offset != notes_[std::size_t(current_ % count)].offset) {
            ++note.wrongBefore;
            ++pass.wrongPresses;
            return Verdict::Wrong;
        }
        // Wrong presses do not reset since_: a note waiting from 1000, with a wrong key at 1400
        // and the right one at 1900, waited 900 ms.
        note.waitedMs = nowMs - since_;
        since_ = nowMs;
        reach_[std::size_t(current_ / count)] = int(current_ % count) + 1;
        ++current_;
        if (current_ % count == 0) completed_ = int(current_ / count);
        if (current_ >= limit()) finished_ = true;
        return Verdict::Right;
    }

    // Settles overdue notes first, so the search below starts from an up-to-date current_.
    advance(nowMs);
    if (finished_) return Verdict::Wrong;
    long best = -1;
    for (long n = current_; n < limit() && dueAt(n) - windowBefore(n) <= nowMs; ++n) {
        if (slotOf(n).judged || nowMs > dueAt(n) + windowAfter(n)) continue;
        // On equal distance the earlier note stays: for notes due at 1000 and 1300, a press at
        // 1150 goes to the first unless it is already judged.
        if (best < 0 || std::abs(nowMs - dueAt(n)) < std::abs(nowMs - dueAt(best))) best = n;
    }
    if (best < 0) {
        makePass(current_);
        ++passes_[std::size_t(current_ / count)].wrongPresses;
        return Verdict::Wrong;
    }
    if (offset != notes_[std::size_t(best % count)].offset) {
        ++noteOf(best).wrongBefore;
        ++passes_[std::size_t(best / count)].wrongPresses;
        return Verdict::Wrong;
    }
    // A press at 2130 for a note due at 2000 has error 130 and is late; an error of exactly 100
    // either way is on time.
    const double error = nowMs - dueAt(best);
    judge(best, error);
    moveOn();
    if (error < -kOnTimeMs) return Verdict::Early;
    if (error > kOnTimeMs) return Verdict::Late;
    return Verdict::OnTime;
}

std::optional<PracticeTarget> Practice::toPlay() const {
    if (finished_ || notes_.empty()) return std::nullopt;
    return notes_[std::size_t(current_ % long(notes_.size()))];
}

std::optional<PracticeTarget> Practice::reached(double nowMs) const {
    if (!options_.inTime) return toPlay();
    if (!started_ || notes_.empty() || nowMs < dueAt(0)) return std::nullopt;
    const double into = nowMs - startMs_ - kLeadInMs;
    double inPass = into;
    // With a pass of 2000 ms, 4500 ms into the music is 500 ms into the third pass.
    if (options_.loop) inPass = std::fmod(into, double(passMs_));
    std::optional<PracticeTarget> last;
    for (const PracticeTarget& t : notes_) {
        if (t.dueMs > inPass) break;
        last = t;
    }
    return last;
}

std::vector<PracticeResult> Practice::passes() const {
    std::vector<PracticeResult> out = passes_;
    for (std::size_t p = 0; p < out.size(); ++p) {
        // makePass() lists every note of a pass, so the ones not reached are cut off here.
        out[p].notes.resize(std::size_t(reach_[p]));
        out[p].finished = int(p) < completed_;
    }
    return out;
}

PracticeResult Practice::result() const {
    const std::vector<PracticeResult> all = passes();
    if (all.empty()) {
        PracticeResult none;
        none.scoreText = text_;
        none.inTime = options_.inTime;
        none.speedIndex = options_.speedIndex;
        return none;
    }
    // The last pass played to its end; before one has ended, the first as far as it went.
    return completed_ > 0 ? all[std::size_t(completed_ - 1)] : all.front();
}

}  // namespace score
