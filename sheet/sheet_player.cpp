/*
 * Plays the sheet's score text one step at a time. start() takes a copy of the text and runs the
 * first step at once; each step() asks score::playStep what to do at the present position, does
 * it, and arms the timer whose timeout runs the next step. Key, speed and instrument come from the
 * window's state and list at every step, so a change made while playing counts from the next step
 * on. The timer being enabled is what "playing" means here.
 */
#include "sheet/sheet_player.h"

#include <QComboBox>
#include <optional>

#include "midi/midiout.h"
#include "play/fscx.h"
#include "platform/midi/output_service.h"
#include "score/jianpu_sheet.h"
#include "score/notation.h"
#include "score/score_events.h"
#include "score/step_timer.h"
#include "sheet/sheet_jianpu.h"
#include "sheet/yupuct.h"
#include "ui/list_click.h"

SheetPlayer::SheetPlayer(Yupuct& w) : w(w), timer_(new score::StepTimer(&w)) {
    QObject::connect(timer_, &score::StepTimer::timeout, &w, [this] {
        // The step sounds at its deadline, not when this handler got to run.
        std::optional<platform::MidiOutputService::Scheduled> atDeadline;
        // The optional is declared outside this block so that the deadline object still exists
        // while step() sends its messages.
        if (const auto due = timer_->lastDeadline()) {
            atDeadline.emplace(std::chrono::duration_cast<std::chrono::nanoseconds>(due->time_since_epoch()).count());
        }
        step();
    });
}

SheetPlayer::~SheetPlayer() = default;

bool SheetPlayer::playing() const { return timer_->isEnabled(); }

void SheetPlayer::start() {
    if (!w.jianpu->showing() || w.st.jianpuScoreText.isEmpty()) return;
    stop();
    // A copy, so pos_ keeps pointing into the same text if the window's score is replaced.
    // Positions count from 1, which leaves 0 free for "no note".
    text_ = w.st.jianpuScoreText.left(score::kMaxScoreLength);
    pos_ = 1;
    noteInterval_ = 0;
    step();
}

void SheetPlayer::stop() {
    // Read before the timer is disabled, as playing is known from the timer alone. Without it,
    // each stop() on an idle player, such as the one in start(), would send a note-off.
    const bool was = timer_->isEnabled();
    timer_->setEnabled(false);
    w.jianpu->follow(QString(), 0, 0);
    if (was) endScoreNote();
}

// The note the score left sounding ends with it.
void SheetPlayer::endScoreNote() {
    // The note number is base plus offset: a started base of 60 and an offset of 4 release note
    // 64.
    NoteOff(0, static_cast<std::int16_t>(play::startedBase(w.st.NoteBasePitch, w.st.BasePitch) + w.st.LastNoteOffset));
}

int SheetPlayer::nextNoteAfter(int pos) const {
    // The search begins behind the token at pos, so the note now sounding is not found again; 0
    // means no note follows.
    for (score::Token t = score::readToken(text_, score::readToken(text_, pos).next()); t.hasHead;
         t = score::readToken(text_, t.next())) {
        if (t.kind == score::TokenKind::Note) return t.position;
    }
    return 0;
}

void SheetPlayer::step() {
    const score::PlayStep s = score::playStep(text_, pos_, w.st.TickInterval, w.ComSounds->count(), noteInterval_);
    // An instrument change sounds nothing, so the marks stay on the note before it.
    if (!s.instrument) {
        const bool hint = w.hintsNextNote && w.hintsNextNote() && !s.ends;
        w.jianpu->follow(text_, pos_, hint ? nextNoteAfter(pos_) : 0);
    }
    timer_->setInterval(s.waitMs);
    if (s.instrument) {
        if (s.program) {
            ui::setListIndex(w.ComSounds, *s.program);
            // The program number is read back from the list, so the device gets the instrument the
            // list shows.
            ProgramChange(0, 0, static_cast<std::int16_t>(w.ComSounds->currentIndex()));
        }
    } else {
        // A negative key code leaves the last key in place.
        if (s.keyCode >= 0) w.st.LastKeyCode = s.keyCode;
        w.FSCX();
    }
    pos_ = s.nextPos;
    if (s.ends) {
        timer_->setEnabled(false);
        w.jianpu->follow(QString(), 0, 0);
        // As the main window's performance ends: nothing left sounding.
        endScoreNote();
        ReleaseSoundingNotes();
        return;
    }
    timer_->setEnabled(true);
}
