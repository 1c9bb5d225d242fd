// No note outlives the program's use of a device: every way of closing it, of leaving the
// score-sheet window and of changing the key sends the note-offs that an external synthesizer
// needs. Checked on what reached the device: replaying its messages leaves nothing sounding.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <csignal>

#include "app/sheet_opening.h"
#include "form1_fixture.h"
#include "platform/ui/termination.h"
#include "sheet/yupuct.h"
#include "ui/key_widget.h"

namespace {

// The notes a device still sounds after the messages it received, as "channel:note".
QStringList soundingAfter(const testing::RecordingMidiDevice& device) {
    QSet<QString> on;
    for (const QString& m : device.hex()) {
        const QStringList b = m.split(u' ');
        const int status = b[0].toInt(nullptr, 16), kind = status & 0xF0;
        if (b.size() < 3 || (kind != 0x80 && kind != 0x90)) continue;
        const QString key = QStringLiteral("%1:%2").arg(status & 0x0F).arg(b[1].toInt(nullptr, 16));
        if (kind == 0x90 && b[2] != QLatin1String("00")) {
            on.insert(key);
        } else {
            on.remove(key);
        }
    }
    QStringList list(on.begin(), on.end());
    list.sort();
    return list;
}

}  // namespace

class TestNoteSafety : public QObject {
    Q_OBJECT
private slots:
    void noNoteOutlivesTheDevice_data();
    void noNoteOutlivesTheDevice();
    void noteOffReachesTheNoteStartedAtAnotherKey();
    void portForgetsWhatWasReleased();
    void endsWithTheSheetWindowOpen();
};

void TestNoteSafety::noNoteOutlivesTheDevice_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("exit button") << "exit";
    QTest::newRow("window closed") << "close";
    QTest::newRow("another device chosen") << "switch";
    QTest::newRow("SIGTERM") << "sigterm";
    QTest::newRow("key changed, then the mute pad") << "mute after key change";
    QTest::newRow("back from the score-sheet window") << "sheet";
}

void TestNoteSafety::noNoteOutlivesTheDevice() {
    QFETCH(QString, how);
    Form1Fixture f;
    Form1& w = *f.form;
    QWindow* win = f.window();
    pick(w.ComDevies, 1);  // an external synthesizer
    QVERIFY(f.midi.port0->isOpen());
    const QRect cSharp = w.Picture1[1]->geometry();  // the lowest black key, C#
    const QPoint key(cSharp.center().x(), cSharp.top() + 20);
    QTest::mousePress(win, Qt::LeftButton, {}, key);
    QTest::mouseRelease(win, Qt::LeftButton, {}, key);
    QCOMPARE(soundingAfter(*f.midi.port0), QStringList{"0:37"});  // sounds on, as it should

    if (how == QLatin1String("exit")) {
        QTest::mouseClick(win, Qt::LeftButton, {}, f.centreOf(w.Command1));
        QVERIFY(f.ended);
    } else if (how == QLatin1String("close")) {
        w.close();
        QVERIFY(f.ended);
    } else if (how == QLatin1String("switch")) {
        pick(w.ComDevies, 2);
        QVERIFY(f.midi.port1->isOpen());
    } else if (how == QLatin1String("sigterm")) {
        platform::onTerminationRequest([&w] { w.shutDown(); });
        std::raise(SIGTERM);
        QTRY_VERIFY(f.ended);
        platform::onTerminationRequest({});
    } else if (how == QLatin1String("mute after key change")) {
        pick(w.YD, 2);  // D: the mute pad's note-offs now start at 38, above the 37 sounding
        QTest::mouseMove(win, f.centreOf(w.Label1));
        QVERIFY(!f.ended);
    } else if (how == QLatin1String("sheet")) {
        QTest::mouseClick(win, Qt::LeftButton, {}, f.centreOf(w.XSYP));
        Yupuct* y = w.sheet->window();
        QVERIFY(QTest::qWaitForWindowExposed(y));
        pick(y->ComDevies, 1);  // the sheet window opens the synthesizer for itself
        QVERIFY(f.midi.port0->isOpen());
        QTest::mouseClick(y->windowHandle(), Qt::LeftButton, {}, y->yzyy->mapTo(y, y->yzyy->rect().center()));
        QTest::keyClick(y->windowHandle(), Qt::Key_S);  // left sounding
        QVERIFY(!soundingAfter(*f.midi.port0).isEmpty());
        QTest::mouseClick(y->windowHandle(), Qt::LeftButton, {}, y->fhzjm->mapTo(y, y->fhzjm->rect().center()));
        QVERIFY(w.isVisible());
    }
    QCOMPARE(soundingAfter(*f.midi.port0), QStringList{});
    QVERIFY(f.midi.errors.isEmpty());
}

// Asked to end from outside while the score-sheet window is open (and the main window hidden
// behind it): the program ends, with nothing left sounding.
void TestNoteSafety::endsWithTheSheetWindowOpen() {
    Form1Fixture f;
    Form1& w = *f.form;
    pick(w.ComDevies, 1);
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(w.XSYP));
    Yupuct* y = w.sheet->window();
    QVERIFY(QTest::qWaitForWindowExposed(y));
    pick(y->ComDevies, 1);
    QTest::mouseClick(y->windowHandle(), Qt::LeftButton, {}, y->yzyy->mapTo(y, y->yzyy->rect().center()));
    QTest::keyClick(y->windowHandle(), Qt::Key_S);
    QVERIFY(!soundingAfter(*f.midi.port0).isEmpty());
    w.endProgram = [&] {
        f.ended = true;
        Form1::quitProgram();
    };
    platform::onTerminationRequest([&w] { w.shutDown(); });
    QEventLoop loop;  // stands for the program's own
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    QTimer::singleShot(3000, &loop, [&loop] { loop.exit(1); });
    QCOMPARE(loop.exec(), 0);
    platform::onTerminationRequest({});
    QVERIFY(f.ended);
    QCOMPARE(soundingAfter(*f.midi.port0), QStringList{});
}

void TestNoteSafety::noteOffReachesTheNoteStartedAtAnotherKey() {
    Form1Fixture f;
    Form1& w = *f.form;
    QWindow* win = f.window();
    pick(w.ComDevies, 1);
    // The mouse: key 24 at C is note 60; at D the next key's note-off still goes to 60.
    const QPoint key24 = f.centreOf(w.Picture1[24]) + QPoint(0, 60);
    const QPoint key26 = f.centreOf(w.Picture1[26]) + QPoint(0, 60);
    QTest::mousePress(win, Qt::LeftButton, {}, key24);
    QTest::mouseRelease(win, Qt::LeftButton, {}, key24);
    pick(w.YD, 2);
    f.midi.port0->clear();
    QTest::mousePress(win, Qt::LeftButton, {}, key26);
    QTest::mouseRelease(win, Qt::LeftButton, {}, key26);
    QCOMPARE(f.midi.port0->hex(), (QStringList{"80 3C 00", "90 40 5F"}));
    // The PC keyboard: S at D is 62; at C the next key's note-off still goes to 62.
    QTest::mouseMove(win, f.centreOf(w.Label1));  // silence
    QTest::mouseClick(win, Qt::LeftButton, {}, f.centreOf(w.键盘));
    QTest::keyClick(win, Qt::Key_S);
    pick(w.YD, 0);
    f.midi.port0->clear();
    QTest::keyClick(win, Qt::Key_D);
    QCOMPARE(f.midi.port0->hex(), (QStringList{"80 3E 00", "90 3E 5F"}));
    QCOMPARE(soundingAfter(*f.midi.port0), QStringList{"0:62"});
}

void TestNoteSafety::portForgetsWhatWasReleased() {
    // Notes ended by the program itself, by note-on at velocity 0 or by "all notes off" are not
    // sent again on close; only what still sounds is.
    MidiFixture m;
    platform::MidiOutputService::instance().deviceCount();
    QVERIFY(OpenMidiDevice(0));
    NoteOn(0, 60, 95);
    NoteOn(0, 62, 95);
    NoteOn(0, 62, 0);
    NoteOn(3, 70, 95);
    ControlChange(3, 123, 0);
    NoteOn(9, 36, 95);
    m.port0->clear();
    CloseMidiDevice();
    QCOMPARE(m.port0->hex(), (QStringList{"80 3C 00", "89 24 00"}));
    QVERIFY(!m.port0->isOpen());
}

QTEST_MAIN(TestNoteSafety)
#include "tst_note_safety.moc"
