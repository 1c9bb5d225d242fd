#include "app/score_commands.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "app/form1.h"
#include "app/score_player.h"
#include "controls/animation.h"
#include "controls/recorder_control.h"
#include "midi/midiout.h"
#include "platform/ui/message_box.h"
#include "play/fscx.h"
#include "play/key_and_speed.h"
#include "score/notation.h"
#include "score/record_files.h"
#include "score/step_timer.h"
#include "score/take_mirror.h"
#include "ui/file_list_box.h"
#include "ui/paths.h"
#include "ui/score_text_box.h"

// The stop branch of the auto-play button.
void ScoreCommands::backToIdle() {
    f.Text3->setVisible(false);
    f.File1->setVisible(false);
    f.Command2->setText(QCoreApplication::translate("Form1", "自动演奏"));
    f.键盘->setEnabled(true);
    f.st.KeyboardMode = false;
    f.帮助->setEnabled(true);
    f.XSYP->setEnabled(true);
    f.Label1->setVisible(true);
    f.Command3->setEnabled(false);
    f.Command4->setEnabled(false);
    if (f.takeMirror) f.takeMirror->discard();  // kept as a record now
}

void ScoreCommands::Command2_Click() {
    auto& s = f.st;
    f.Timer3->setEnabled(false);
    if (s.AutoPlayMode) {
        backToIdle();
    } else {
        f.File1->setPattern(QStringLiteral("*.txt"));
        f.File1->setPath(ui::paths::recordFolder());
        f.File1->refresh();
        f.File1->setVisible(true);
        f.Command2->setText(QCoreApplication::translate("Form1", "停止演奏"));
        f.键盘->setEnabled(false);
        f.键盘->setText(QCoreApplication::translate("Form1", "键盘演奏"));
        f.帮助->setEnabled(false);
        f.XSYP->setEnabled(false);
        f.Label1->setVisible(false);
        s.AudioListMode = false;
        s.KeyboardMode = false;
    }
    s.BasePitch = play::basePitchFor(f.YD->currentIndex());
    s.TickInterval = play::tickFor(f.SD->currentIndex());
    s.Velocity = 95;
    play::silenceAllKeys(s);
    f.ShockwaveFlash1->setFrameNumber(0);
    s.HelpShown = false;
    s.PlayPaused = false;
    f.Command3->setText(QCoreApplication::translate("Form1", "暂停演奏"));
    s.AutoPlayMode = !s.AutoPlayMode;
}

void ScoreCommands::File1_Click(const QString& fileName) {
    auto& s = f.st;
    const QString path = f.File1->path() + QLatin1Char('/') + fileName;
    if (s.AudioListMode) {
        playRecording(path);
        return;
    }
    s.SelectedFile = path;
    const score::LoadResult loaded = score::loadRecord(path);
    switch (loaded.status) {
        case score::LoadStatus::Ok:
            break;
        case score::LoadStatus::TooSmall:
            platform::showMessage(score::tooSmallMessage(),
                                  QCoreApplication::translate("Form1", "特别提示"));
            score::deleteRecord(path);
            // Back to idle: the mode is left as the stop button leaves it.
            f.Timer3->setEnabled(false);
            backToIdle();
            f.Command2->setEnabled(true);
            s.AutoPlayMode = false;
            return;
        default:
            // Gone, unreadable, not a score: say so; the list shows what is there now.
            platform::showMessage(loaded.message);
            f.File1->refresh();
            return;
    }
    if (score::scoreTooLong(loaded.text)) {
        platform::showMessage(score::scoreTooLongMessage(loaded.text.size()));
        return;
    }
    f.Command3->setEnabled(true);
    s.TakeText = loaded.text;
    f.Text3->setVisible(true);
    f.Text3->setText(s.TakeText);
    f.File1->setVisible(false);
    s.PlayPos = 1;
    f.player->stepNow();
}

void ScoreCommands::playRecording(const QString& path) {
    f.MMC->setCommand(QStringLiteral("Close"));
    f.st.SelectedFile = path;
    f.Label8->setVisible(true);
    f.Text3->setVisible(false);
    f.MMC->FileName = f.st.SelectedFile;
    f.MMC->setCommand(QStringLiteral("open"));
    f.MMC->setCommand(QStringLiteral("play"));
    f.File1->setVisible(false);
}

void ScoreCommands::Command3_Click() {
    auto& s = f.st;
    f.Timer3->setEnabled(false);
    f.Text3->setVisible(true);
    if (s.PlayPaused) {
        const QString text = f.Text3->text();
        if (score::scoreTooLong(text)) {
            // Stays paused: the user can shorten the text and try again.
            platform::showMessage(score::scoreTooLongMessage(text.size()));
            return;
        }
        f.Text3->setFocus();
        s.PlayPos = static_cast<std::int16_t>(f.Text3->selStart());
        s.TakeText = text;
        f.player->stepNow();
        f.Command3->setText(QCoreApplication::translate("Form1", "暂停演奏"));
        f.Command4->setEnabled(false);
    } else {
        play::silenceAllKeys(s);
        f.Command3->setText(QCoreApplication::translate("Form1", "从光标处演奏"));
        f.Command4->setEnabled(true);
    }
    if (s.KeyboardMode) f.键盘->setFocus();
    s.PlayPaused = !s.PlayPaused;
}

void ScoreCommands::Command4_Click() {
    auto& s = f.st;
    const QString shown = f.Text3->text();
    s.TakeText = shown;
    if (!s.TakeText.endsWith(QLatin1Char('Q'))) s.TakeText += QLatin1Char('Q');
    const score::SaveResult saved = score::saveRecord(ui::paths::recordFolder(), shown);
    f.File1->setPattern(QStringLiteral("*.txt"));
    f.File1->setPath(ui::paths::recordFolder());
    f.File1->setVisible(false);
    if (!saved.ok()) {
        // The text stays in the window and the button stays on: nothing is lost.
        platform::showMessage(saved.message);
        return;
    }
    f.Command4->setEnabled(false);
    if (f.takeMirror) f.takeMirror->discard();  // kept as a record now
}
