#include "app/score_player.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <optional>

#include "app/form1.h"
#include "app/score_following.h"
#include "midi/midiout.h"
#include "play/fscx.h"
#include "platform/midi/output_service.h"
#include "score/notation.h"
#include "score/score_events.h"
#include "score/step_timer.h"
#include "ui/list_click.h"
#include "ui/score_text_box.h"

void ScorePlayer::Timer3_Timer() {
    // Let the window's other handlers run first: a stop or a pause among them ends the
    // performance before this step, so no note follows a stop.
    QApplication::processEvents();
    if (!f.Timer3->isEnabled()) return;
    // The step sounds at its deadline, not when this handler got to run: the built-in synthesizer
    // places the step's messages at the deadline's frame (a constant lead later).
    std::optional<platform::MidiOutputService::Scheduled> atDeadline;
    if (const auto due = f.Timer3->lastDeadline()) {
        atDeadline.emplace(std::chrono::duration_cast<std::chrono::nanoseconds>(due->time_since_epoch()).count());
    }
    YSCX();
}

void ScorePlayer::stepNow() {
    // Sent at once, this step would sound a lead (a few ms) before its place: the steps after it
    // are placed at their deadlines plus the lead, counted from the end of this one.
    const platform::MidiOutputService::Scheduled now(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                         score::StepClock::now().time_since_epoch()).count());
    YSCX();
}

void ScorePlayer::YSCX() {
    auto& s = f.st;
    if (s.PlayPos < 1) s.PlayPos = 1;
    // Highlight the head; a hidden score window cannot take the focus, and needs none.
    if (f.Text3->isVisible()) f.Text3->setFocus();
    f.Text3->select(s.PlayPos - 1, 1);

    // Positions are 16-bit: a longer text plays up to the last position that fits.
    s.TakeLength = static_cast<std::int16_t>(
        std::min<qsizetype>(s.TakeText.size(), score::kMaxScoreLength));
    const QString text = s.TakeText.left(s.TakeLength);
    const score::PlayStep step =
        score::playStep(text, s.PlayPos, s.TickInterval, f.ComSounds->count(), s.NoteInterval);
    s.CurrentSymbol = step.token.hasHead ? QString(step.token.head) : QString();
    f.following->step(text, s.PlayPos, step);  // marked before it sounds

    if (step.instrument) {
        if (step.program) {
            ui::setListIndex(f.ComSounds, *step.program);
            ProgramChange(0, 0, static_cast<std::int16_t>(f.ComSounds->currentIndex()));
        }
        s.PlayPos = static_cast<std::int16_t>(step.nextPos);
        f.Timer3->setInterval(step.waitMs);
        f.Timer3->setEnabled(true);
        return;
    }

    f.Timer3->setInterval(step.waitMs);
    if (step.keyCode >= 0) s.LastKeyCode = step.keyCode;
    f.FSCX();
    f.Command4->setEnabled(true);
    s.PlayPos = static_cast<std::int16_t>(step.nextPos);
    if (step.ends) {
        endPerformance();
    } else {
        f.Timer3->setEnabled(true);
        f.Command4->setEnabled(false);
    }
}

void ScorePlayer::endPerformance() {
    auto& s = f.st;
    play::silenceAllKeys(s);
    f.following->ended();
    f.Timer3->setEnabled(false);
    f.Command2->setEnabled(true);
    f.Command2->setText(QCoreApplication::translate("Form1", "自动演奏"));
    f.键盘->setEnabled(true);
    f.帮助->setEnabled(true);
    f.XSYP->setEnabled(true);
    f.Text3->setVisible(false);
    f.谱->setVisible(false);
    f.键盘->setText(QCoreApplication::translate("Form1", "键盘演奏"));
    s.AutoPlayMode = false;
    s.KeyboardMode = false;
    s.HelpShown = false;
}
