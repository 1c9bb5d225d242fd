#include "app/keyboard_performance.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "app/form1.h"
#include "app/practice_mode.h"
#include "platform/ui/message_box.h"
#include "controls/animation.h"
#include "midi/midiout.h"
#include "platform/input/virtual_keys.h"
#include "play/keytable.h"
#include "score/notation.h"
#include "score/take_mirror.h"
#include "ui/file_list_box.h"
#include "ui/list_click.h"
#include "ui/score_text_box.h"

void KeyboardPerformance::install() {
    QObject::connect(f.键盘, &QPushButton::clicked, &f, [this] { 键盘_Click(); });
    // A held key repeats its press; only the real release writes into the take.
    platform::makeKeyReceiver(f.键盘, [this](std::int16_t code, bool pressed, bool autoRepeat) {
        if (pressed) {
            repeating_ = autoRepeat;
            键盘_KeyDown(code, 0);
            repeating_ = false;
        } else if (!autoRepeat) {
            键盘_KeyUp(code, 0);
        }
    });
    QObject::connect(f.Timer1, &QTimer::timeout, &f, [this] { Timer1_Timer(); });
}

void KeyboardPerformance::键盘_Click() {
    auto& s = f.st;
    // Another command may have left keyboard performance without this button.
    if (!s.KeyboardMode) s.KeyboardToggle = false;
    if (!s.KeyboardToggle) {
        s.TakeText = QStringLiteral("Q");
        if (f.takeMirror) f.takeMirror->discard();  // a new take: the last one was given up
        s.TickCount = 0;
        s.KeyboardMode = true;
        f.Command3->setEnabled(true);
        if (f.谱->pixmap().isNull()) f.谱->setPixmap(QPixmap::fromImage(f.keyboardMap()));
        f.谱->setVisible(true);
        f.键盘->setText(QCoreApplication::translate("Form1", "鼠标演奏"));
        f.XSYP->setEnabled(false);
        f.Command2->setEnabled(false);
        f.Text3->setText(QCoreApplication::translate("Form1", "演奏记录窗"));
        f.Text3->setVisible(true);
        f.帮助->setEnabled(false);
        f.ShockwaveFlash1->setFrameNumber(2);
        f.Label1->setVisible(false);
    } else {
        s.KeyboardMode = false;
        f.Command3->setEnabled(false);
        f.谱->setVisible(false);
        f.Text3->setVisible(false);
        f.键盘->setText(QCoreApplication::translate("Form1", "键盘演奏"));
        f.Command2->setEnabled(true);
        f.XSYP->setEnabled(true);
        f.帮助->setEnabled(true);
        f.ShockwaveFlash1->setFrameNumber(0);
        f.Label1->setVisible(true);
    }
    s.HelpShown = false;
    f.File1->setVisible(false);
    s.KeyboardToggle = !s.KeyboardToggle;
}

void KeyboardPerformance::键盘_KeyDown(std::int16_t keyCode, std::int16_t /*shift*/) {
    auto& s = f.st;
    s.LastKeyCode = keyCode;
    if (ui::choosePreset(f.ComSounds, keyCode)) return;
    f.Timer1->setInterval(s.TickInterval);
    if (!s.KeyboardMode) return;
    f.FSCX();
    // A key struck in a practice writes nothing, even when it ended the practice.
    if (f.practice && f.practice->practising()) pressedInPractice_ = true;
    // A held key strikes again as it repeats, but a practice counts the press once: a repeat is
    // neither the next note (a repeated note in the score) nor a wrong key.
    if (repeating_) return;
    if (const play::KeyEntry* key = play::keyForCode(keyCode); key && f.practice) f.practice->played(key->offset);
}

void KeyboardPerformance::键盘_KeyUp(std::int16_t /*keyCode*/, std::int16_t /*shift*/) {
    if (pressedInPractice_ || (f.practice && f.practice->practising())) {  // a practice writes no take
        pressedInPractice_ = false;
        return;
    }
    writeRelease();
    showTake();
}

void KeyboardPerformance::writeRelease() {
    auto& s = f.st;
    s.TakeText += score::takePiece(s.TickCount, s.LastKeyCode);
    if (!f.Timer1->isActive()) f.Timer1->start();
    s.TickCount = 0;
}

void KeyboardPerformance::showTake() {
    if (f.takeMirror) {
        // Heard of at the key after the one whose copy failed: the copy is written on its own
        // thread, and the key is never kept waiting for it.
        if (f.takeMirror->takeFailureToTell()) {
            const QString text =
                QCoreApplication::translate(
                    "Form1", "演奏的备份写不进“%1”（磁盘可能已满或只读）：演奏都还在乐谱框里，请尽快保存；程序意外退出时它不能自动找回。")
                    .arg(QDir::toNativeSeparators(QFileInfo(f.takeMirror->path()).absolutePath()));
            QTimer::singleShot(0, &f, [text] { platform::showMessage(text); });  // not inside the key's handler
        }
        f.takeMirror->write(f.st.TakeText);
    }
    f.Text3->setText(f.st.TakeText);
    f.Text3->moveCursor(QTextCursor::End);
}

void KeyboardPerformance::Timer1_Timer() {
    auto& s = f.st;
    s.TickCount = static_cast<std::int16_t>(s.TickCount + 1);
    if (s.TickCount > 99) s.TickCount = 99;
}
