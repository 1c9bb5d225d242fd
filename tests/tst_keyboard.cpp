// Keyboard performance and take recording through real key events on the window.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "ui/score_text_box.h"
#include "controls/animation.h"
#include "form1_fixture.h"
#include "platform/input/virtual_keys.h"
#include "app/keyboard_performance.h"
#include "app/sound_settings.h"

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void physicalKeyCodes_data();
    void physicalKeyCodes();
    void enteringAndLeaving();
    void takes();
    void presetsAndShiftedKeys();
    void autoRepeatStrikesAgainWritesOnce();
    void mousePerformanceStillWritesTheTake();

private:
    struct Player {
        Form1Fixture& f;
        QWindow* w;
        // The tick timer is driven by hand so counts do not depend on the machine's speed.
        void ticks(int n) {
            f.form->Timer1->stop();
            for (int i = 0; i < n; ++i) f.form->keyboard->Timer1_Timer();
        }
        void press(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyPress(w, k, m); }
        void release(Qt::Key k, Qt::KeyboardModifiers m = {}) {
            QTest::keyRelease(w, k, m);
            f.form->Timer1->stop();
        }
        void tap(Qt::Key k) {
            press(k);
            release(k);
        }
    };
};

void TestKeyboard::physicalKeyCodes_data() {
    QTest::addColumn<int>("xkb");
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("code");
    // X11/Wayland keycode, the key Qt reports (plain or shifted), the code both must give.
    QTest::newRow("S") << 39 << int(Qt::Key_S) << 83;
    QTest::newRow("Q") << 24 << int(Qt::Key_Q) << 81;
    QTest::newRow("[ and {") << 34 << int(Qt::Key_BraceLeft) << 219;
    QTest::newRow("] and }") << 35 << int(Qt::Key_BracketRight) << 221;
    QTest::newRow("; and :") << 47 << int(Qt::Key_Colon) << 186;
    QTest::newRow("' and \"") << 48 << int(Qt::Key_QuoteDbl) << 222;
    QTest::newRow("/ and ?") << 61 << int(Qt::Key_Question) << 191;
    QTest::newRow("1 and !") << 10 << int(Qt::Key_Exclam) << 49;
    QTest::newRow("F1") << 67 << int(Qt::Key_F1) << 112;
    QTest::newRow("F12") << 96 << int(Qt::Key_F12) << 123;
    QTest::newRow("space") << 65 << int(Qt::Key_Space) << 32;
}

void TestKeyboard::physicalKeyCodes() {
    QFETCH(int, xkb);
    QFETCH(int, qtKey);
    QFETCH(int, code);
    QCOMPARE(int(platform::virtualKeyFromXkbKeycode(unsigned(xkb))), code);
    QCOMPARE(int(platform::virtualKeyFromQtKey(qtKey)), code);
}

void TestKeyboard::enteringAndLeaving() {
    Form1Fixture f;
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->帮助));  // manual shown
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->键盘));
    QVERIFY(f.form->st.KeyboardMode);
    QCOMPARE(f.form->键盘->text(), QStringLiteral("鼠标演奏"));
    QCOMPARE(f.form->Text3->text(), QStringLiteral("演奏记录窗"));
    QVERIFY(f.form->Text3->isVisible() && f.form->谱->isVisible());
    QVERIFY(!f.form->Label1->isVisible());
    QVERIFY(!f.form->XSYP->isEnabled() && !f.form->Command2->isEnabled() && !f.form->帮助->isEnabled());
    QVERIFY(f.form->Command3->isEnabled());
    QCOMPARE(f.form->ShockwaveFlash1->frameNumber(), 2);
    QVERIFY(!f.form->键盘->testAttribute(Qt::WA_InputMethodEnabled));
    // A list choice hands the focus back to the keyboard button.
    f.form->SD->setFocus();
    f.form->settings->SD_Click();
    QVERIFY(f.form->键盘->hasFocus());
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->键盘));
    QVERIFY(!f.form->st.KeyboardMode);
    QCOMPARE(f.form->键盘->text(), QStringLiteral("键盘演奏"));
    QVERIFY(!f.form->Text3->isVisible() && !f.form->谱->isVisible());
    QVERIFY(f.form->Label1->isVisible() && f.form->帮助->isEnabled());
    QCOMPARE(f.form->ShockwaveFlash1->frameNumber(), 0);
    QVERIFY(!f.form->st.HelpShown);
}

void TestKeyboard::takes() {
    Form1Fixture f;
    Player p{f, f.window()};
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->键盘));
    f.midi.mapper->clear();
    // The first take after start: the tick timer has not run yet.
    p.tap(Qt::Key_S);
    p.ticks(8);
    p.tap(Qt::Key_D);
    p.ticks(8);
    p.tap(Qt::Key_F);
    QCOMPARE(f.form->st.TakeText, QStringLiteral("Q0S8D8F"));
    QCOMPARE(f.form->Text3->text(), QStringLiteral("Q0S8D8F"));
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"80 24 00", "90 3C 5F", "80 3C 00", "90 3E 5F",
                                                "80 3E 00", "90 40 5F"}));
    // S pressed, D pressed, S released, D released: the release writes the latest key.
    p.press(Qt::Key_S);
    p.press(Qt::Key_D);
    p.release(Qt::Key_S);
    p.release(Qt::Key_D);
    QVERIFY(f.form->st.TakeText.endsWith(QStringLiteral("0D0D")));
    // A key without a symbol still writes its count: S, 8 ticks, F1, 5 ticks, D.
    p.tap(Qt::Key_S);
    p.ticks(8);
    p.tap(Qt::Key_F1);
    p.ticks(5);
    p.tap(Qt::Key_D);
    QVERIFY(f.form->st.TakeText.endsWith(QStringLiteral("0S85D")));
    // A long pause is written as 99; A and W are written though they do not sound.
    p.ticks(150);
    p.tap(Qt::Key_A);
    p.tap(Qt::Key_W);
    QVERIFY(f.form->st.TakeText.endsWith(QStringLiteral("99A0W")));
    // A later take counts its first ticks from entering the mode.
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->键盘));
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->键盘));
    QCOMPARE(f.form->st.TakeText, QStringLiteral("Q"));
    p.ticks(3);
    p.tap(Qt::Key_S);
    QCOMPARE(f.form->st.TakeText, QStringLiteral("Q3S"));
}

void TestKeyboard::presetsAndShiftedKeys() {
    Form1Fixture f;
    Player p{f, f.window()};
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->键盘));
    f.midi.mapper->clear();
    p.tap(Qt::Key_F2);
    QCOMPARE(f.form->ComSounds->currentIndex(), 10);
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"B0 00 00", "C0 0A 00", "B0 00 00", "C0 0A 00"}));
    f.midi.mapper->clear();
    p.tap(Qt::Key_F2);  // already selected: only the key's own program change
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"B0 00 00", "C0 0A 00"}));
    f.midi.mapper->clear();
    // With Shift held, the key left of ] types "{" but is still the lowest 6.
    p.press(Qt::Key_BraceLeft, Qt::ShiftModifier);
    p.release(Qt::Key_BraceLeft, Qt::ShiftModifier);
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"80 24 00", "90 2D 5F"}));
    QVERIFY(f.form->st.TakeText.endsWith(QStringLiteral("[")));
    // Space and Enter are keys here, not clicks on the button.
    p.tap(Qt::Key_Space);
    p.tap(Qt::Key_Return);
    QVERIFY(f.form->st.KeyboardMode);
}

void TestKeyboard::autoRepeatStrikesAgainWritesOnce() {
    Form1Fixture f;
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->键盘));
    f.midi.mapper->clear();
    QWindow* w = f.window();
    QTest::simulateEvent(w, true, Qt::Key_S, {}, QStringLiteral("s"), false);
    // The keyboard's auto-repeat: a release and a press, both flagged, per repeat.
    for (int i = 0; i < 2; ++i) {
        QTest::simulateEvent(w, false, Qt::Key_S, {}, QStringLiteral("s"), true);
        QTest::simulateEvent(w, true, Qt::Key_S, {}, QStringLiteral("s"), true);
    }
    QTest::simulateEvent(w, false, Qt::Key_S, {}, QStringLiteral("s"), false);
    QCOMPARE(f.midi.mapper->hex().count(QStringLiteral("90 3C 5F")), 3);
    QCOMPARE(f.form->st.TakeText, QStringLiteral("Q0S"));
}

void TestKeyboard::mousePerformanceStillWritesTheTake() {
    Form1Fixture f;
    Player p{f, f.window()};
    f.form->键盘->setFocus();
    f.midi.mapper->clear();
    p.tap(Qt::Key_S);
    QVERIFY(f.midi.mapper->hex().isEmpty());  // no note outside keyboard performance
    QCOMPARE(f.form->st.TakeText, QStringLiteral("Q0S"));
    p.tap(Qt::Key_F1);  // presets still switch
    QCOMPARE(f.form->ComSounds->currentIndex(), 2);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
