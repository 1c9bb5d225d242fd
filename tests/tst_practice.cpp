// Practice (跟练): the engine on a clock of the test's own, then the window as a player uses it —
// the score box's menu, the PC keys, the on-screen keys, a MIDI keyboard — looking at what leaves
// the program: the notes on the device, the mark and the lit key, the text, and the result.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMenu>
#include <QPushButton>
#include <QSettings>

#include "app/midi_keyboard.h"
#include "app/sheet_opening.h"
#include "app/practice_mode.h"
#include "form1_fixture.h"
#include "score/jianpu_sheet.h"
#include "score/practice.h"
#include "sheet/sheet_image.h"
#include "sheet/sheet_practice.h"
#include "sheet/yupuct.h"
#include "testing/test_midi_input.h"
#include "ui/file_list_box.h"
#include "ui/key_widget.h"
#include "ui/score_text_box.h"

using score::Practice;
using Verdict = score::Practice::Verdict;

namespace {

constexpr int kS = 24, kD = 26, kF = 28;  // the middle 1, 2, 3
// At the slowest speed a tick is 125 ms: "S4D4F4" has a note every 500 ms.
constexpr int kSlowest = 0;

struct Press {
    int offset;
    double ms;
};

}  // namespace

Q_DECLARE_METATYPE(QList<Press>)
Q_DECLARE_METATYPE(QList<Verdict>)

class TestPractice : public QObject {
    Q_OBJECT
private slots:
    void init();
    void notesOfAScore_data();
    void notesOfAScore();
    void waitingForTheRightKey();
    void loopingKeepsTheLastFullPass();
    void inTime_data();
    void inTime();
    void practiseOnThePcKeysMouseAndMidiKeyboard();
    void practiseWithTheMouseInAPausedPerformance();
    void theScoreBoxTakesNoTypingWhilePractising_data();
    void theScoreBoxTakesNoTypingWhilePractising();
    void practiseOnTheJianpuSheet();
    void whatEndsOrStopsAPractice_data();
    void whatEndsOrStopsAPractice();
    void partAndChoicesFromTheMenu();

private:
    QTemporaryDir config_;
};

void TestPractice::init() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
    QSettings(QStringLiteral("muyechan"), QStringLiteral("muyechan")).clear();
}

void TestPractice::notesOfAScore_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("notes");  // "<position> <offset> <due ms>"
    QTest::addColumn<int>("passMs");
    QTest::newRow("notes") << "S4D4F4" << 0 << -1 << QStringList{"0 24 0", "2 26 500", "4 28 1000"} << 1500;
    QTest::newRow("rests and a hold are no notes")
        << "Q4S4W4Q4D2" << 0 << -1 << QStringList{"2 24 0", "8 26 1500"} << 1750;
    QTest::newRow("an instrument waits its 2 ms") << "S4A5D4" << 0 << -1 << QStringList{"0 24 0", "4 26 502"} << 1002;
    QTest::newRow("a head without a key repeats") << "S4x" << 0 << -1 << QStringList{"0 24 0", "2 24 500"} << 1000;
    QTest::newRow("a part, timed from its first note")
        << "S4D4F4G4" << 2 << 6 << QStringList{"2 26 0", "4 28 500"} << 1000;
    QTest::newRow("a part without notes") << "S4Q4W4" << 2 << 6 << QStringList{} << 0;
}

void TestPractice::notesOfAScore() {
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, notes);
    QFETCH(int, passMs);
    int pass = -1;
    QStringList seen;
    for (const score::PracticeTarget& n : score::practiceNotes(text, kSlowest, from, to, &pass)) {
        seen << QStringLiteral("%1 %2 %3").arg(n.textPosition).arg(n.offset).arg(n.dueMs);
    }
    QCOMPARE(seen, notes);
    QCOMPARE(pass, passMs);
}

void TestPractice::waitingForTheRightKey() {
    Practice p(QStringLiteral("S4D4F4"), {kSlowest, 0, -1, false, false});
    p.start(0);
    QCOMPARE(p.press(kD, 100), Verdict::Wrong);
    QCOMPARE(p.toPlay()->offset, kS);  // nothing moved
    QCOMPARE(p.press(kS, 300), Verdict::Right);
    QCOMPARE(p.press(kD, 1300), Verdict::Right);
    QCOMPARE(p.press(kS, 1400), Verdict::Wrong);
    QCOMPARE(p.press(kS, 1500), Verdict::Wrong);
    QVERIFY(!p.finished());
    QCOMPARE(p.press(kF, 2000), Verdict::Right);
    QVERIFY(p.finished() && !p.toPlay());
    const score::PracticeResult r = p.result();
    QVERIFY(r.finished && !r.inTime);
    QCOMPARE(r.notes.size(), std::size_t(3));
    QCOMPARE(r.wrongPresses, 3);
    QCOMPARE(r.rightFirst(), 1);
    QCOMPARE(r.notes[0].wrongBefore, 1);
    QCOMPARE(r.notes[2].wrongBefore, 2);
    QCOMPARE(r.notes[1].waitedMs, 1000.0);
    QCOMPARE(r.notes[2].textPosition, 4);

    // Ended early: the notes reached so far.
    Practice early(QStringLiteral("S4D4F4"), {kSlowest, 0, -1, false, false});
    early.start(0);
    early.press(kS, 10);
    QCOMPARE(early.result().notes.size(), std::size_t(1));
    QVERIFY(!early.result().finished);
}

void TestPractice::loopingKeepsTheLastFullPass() {
    Practice p(QStringLiteral("S4D4"), {kSlowest, 0, -1, false, true});
    p.start(0);
    // Pass 1 with a wrong press, pass 2 clean, pass 3 begun.
    for (const Press& k : {Press{kF, 1}, Press{kS, 2}, Press{kD, 3}, Press{kS, 4}, Press{kD, 5}, Press{kS, 6}}) {
        p.press(k.offset, k.ms);
    }
    QVERIFY(!p.finished());
    QCOMPARE(p.toPlay()->offset, kD);
    QCOMPARE(p.passCount(), 3);
    QCOMPARE(p.passes()[0].wrongPresses, 1);
    QCOMPARE(p.passes()[2].notes.size(), std::size_t(1));
    const score::PracticeResult r = p.result();
    QVERIFY(r.finished);
    QCOMPARE(r.notes.size(), std::size_t(2));
    QCOMPARE(r.wrongPresses, 0);

    // In time the part comes round again after its own length.
    Practice t(QStringLiteral("S4D4"), {kSlowest, 0, -1, true, true});
    t.start(0);
    QCOMPARE(t.press(kS, 1000), Verdict::OnTime);
    QCOMPARE(t.press(kD, 1500), Verdict::OnTime);
    QCOMPARE(t.press(kS, 2050), Verdict::OnTime);  // due at 1000 + 1000
    QCOMPARE(t.passCount(), 2);
    QCOMPARE(t.result().notes.size(), std::size_t(2));
}

void TestPractice::inTime_data() {
    QTest::addColumn<QList<Press>>("presses");  // "S4D4F4": due at 1000, 1500, 2000 ms from start
    QTest::addColumn<QList<Verdict>>("verdicts");
    QTest::addColumn<QStringList>("errors");  // each note's error, "-" for missed
    QTest::addColumn<int>("wrong");
    QTest::addColumn<int>("rightFirst");
    QTest::newRow("on time either way")
        << QList<Press>{{kS, 1000}, {kD, 1590}, {kF, 1910}}
        << QList<Verdict>{Verdict::OnTime, Verdict::OnTime, Verdict::OnTime} << QStringList{"0", "90", "-90"} << 0
        << 3;
    QTest::newRow("early and late") << QList<Press>{{kS, 700}, {kD, 1700}, {kF, 1800}}
                                    << QList<Verdict>{Verdict::Early, Verdict::Late, Verdict::Early}
                                    << QStringList{"-300", "200", "-200"} << 0 << 3;
    // Half the gap to the neighbours: D pressed at 1760 is past its window, so it is F's, wrong.
    QTest::newRow("a missed note") << QList<Press>{{kS, 1000}, {kD, 1760}, {kF, 2000}}
                                   << QList<Verdict>{Verdict::OnTime, Verdict::Wrong, Verdict::OnTime}
                                   << QStringList{"0", "-", "0"} << 1 << 1;
    QTest::newRow("a wrong key, then the right one") << QList<Press>{{kD, 990}, {kS, 1010}}
                                                     << QList<Verdict>{Verdict::Wrong, Verdict::OnTime}
                                                     << QStringList{"10", "-", "-"} << 1 << 0;
    QTest::newRow("a press no note is near") << QList<Press>{{kS, 400}, {kS, 1000}}
                                             << QList<Verdict>{Verdict::Wrong, Verdict::OnTime}
                                             << QStringList{"0", "-", "-"} << 1 << 1;
}

void TestPractice::inTime() {
    QFETCH(QList<Press>, presses);
    QFETCH(QList<Verdict>, verdicts);
    QFETCH(QStringList, errors);
    QFETCH(int, wrong);
    QFETCH(int, rightFirst);
    Practice p(QStringLiteral("S4D4F4"), {kSlowest, 0, -1, true, false});
    p.start(0);
    QList<Verdict> seen;
    for (const Press& k : presses) seen << p.press(k.offset, k.ms);
    QCOMPARE(seen, verdicts);
    QVERIFY(!p.reached(999));
    QCOMPARE(p.reached(1600)->offset, kD);  // the score's own place
    p.advance(3000);  // the rest passes unplayed
    QVERIFY(p.finished());
    const score::PracticeResult r = p.result();
    QVERIFY(r.inTime && r.finished);
    QCOMPARE(r.notes.size(), std::size_t(3));
    QStringList errorsSeen;
    for (const score::PracticeNote& n : r.notes) {
        errorsSeen << (n.errorMs ? QString::number(*n.errorMs) : QStringLiteral("-"));
    }
    QCOMPARE(errorsSeen, errors);
    QCOMPARE(r.wrongPresses, wrong);
    QCOMPARE(r.rightFirst(), rightFirst);
}

namespace {

// A main window in keyboard performance with a score in the box, practised from the box's menu.
struct Window {
    Form1Fixture f;
    Form1& form = *f.form;
    QList<score::PracticeResult> reports;
    double now = 0;

    // In keyboard performance with `score` in the box.
    explicit Window(const QString& score) : Window() {
        click(form.键盘);
        form.Text3->setText(score);
        form.st.TakeText = score;
        pick(form.SD, kSlowest);
        f.midi.mapper->clear();
    }
    Window() {
        // As a user has it: the window active (a window shortcut needs that), the keys going to it.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.practice->showReport = [this](QWidget*, const score::PracticeResult& r) { reports << r; };
        form.practice->clock = [this] { return now; };
    }
    void click(QWidget* w) { QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(w)); }
    // The score box's right-click menu, and one entry of it.
    QAction* entry(const QString& text) {
        QTest::mouseClick(f.window(), Qt::RightButton, {}, f.centreOf(form.Text3));
        QMenu* menu = nullptr;
        [&] { QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))); }();
        for (QAction* a : menu ? menu->actions() : QList<QAction*>()) {
            if (a->text() == text) return a;
        }
        return nullptr;
    }
    void choose(const QString& text) {
        QAction* a = entry(text);
        QVERIFY(a && a->isEnabled());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    }
    void closeMenu() {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
    }
    void tap(Qt::Key k) {
        QTest::keyPress(f.window(), k);
        QTest::keyRelease(f.window(), k);
    }
    QList<int> nextKeys() const {
        QList<int> keys;
        for (int i = 0; i < 65; ++i) {
            if (form.Picture1[i]->isNext()) keys << i;
        }
        return keys;
    }
    QString marked() const {
        const auto marks = form.Text3->extraSelections();
        return marks.isEmpty() ? QString()
                               : QString::number(marks.first().cursor.selectionStart()) + QLatin1Char(' ') +
                                     marks.first().cursor.selectedText();
    }
    QString note(int offset, bool on = true) const {
        return QStringLiteral("%1 %2 %3")
            .arg(on ? "90" : "80")
            .arg(form.st.BasePitch + offset, 2, 16, QLatin1Char('0'))
            .arg(on ? "5F" : "00")
            .toUpper();
    }
};

}  // namespace

void TestPractice::practiseOnThePcKeysMouseAndMidiKeyboard() {
    Window w(QStringLiteral("S4D4F4G4"));
    w.choose(QStringLiteral("跟练"));
    QVERIFY(w.form.practice->practising());
    QCOMPARE(w.marked(), QStringLiteral("0 S4"));
    QCOMPARE(w.nextKeys(), QList<int>{kS});
    // A wrong key sounds as played and moves nothing.
    w.tap(Qt::Key_D);
    QVERIFY(w.f.midi.mapper->hex().contains(w.note(kD)));
    QCOMPARE(w.marked(), QStringLiteral("0 S4"));
    QCOMPARE(w.nextKeys(), QList<int>{kS});
    // The right one sounds and moves on.
    w.f.midi.mapper->clear();
    w.tap(Qt::Key_S);
    QVERIFY(w.f.midi.mapper->hex().contains(w.note(kS)));
    QCOMPARE(w.marked(), QStringLiteral("2 D4"));
    QCOMPARE(w.nextKeys(), QList<int>{kD});
    // D held down: the keyboard's auto-repeat strikes it again, and the practice counts the
    // press once, not as wrong presses (the count at the end) nor as a score's next D.
    QWindow* win = w.f.window();
    QTest::simulateEvent(win, true, Qt::Key_D, {}, QStringLiteral("d"), false);
    for (int i = 0; i < 3; ++i) {
        QTest::simulateEvent(win, false, Qt::Key_D, {}, QStringLiteral("d"), true);
        QTest::simulateEvent(win, true, Qt::Key_D, {}, QStringLiteral("d"), true);
    }
    QTest::simulateEvent(win, false, Qt::Key_D, {}, QStringLiteral("d"), false);
    QCOMPARE(w.marked(), QStringLiteral("4 F4"));
    // A MIDI keyboard's note.
    auto in = std::make_shared<testing::FakeMidiInput>();
    w.form.midiKeyboard->start({in}, {});
    in->addSource(QStringLiteral("键盘"));
    QTRY_VERIFY(in->isConnected(QStringLiteral("键盘")));
    const auto midiNote = std::uint8_t(w.form.st.BasePitch + kF);
    QVERIFY(in->play(QStringLiteral("键盘"), {0x90, midiNote, 100, 0x80, midiNote, 0}));
    QTRY_COMPARE(w.marked(), QStringLiteral("6 G4"));
    // The keyboard leaves with a note held down: it stops sounding and its key goes out (nothing
    // of the keyboard's stays held or lit), the practice is where it was, and the PC keys go on.
    const auto held = std::uint8_t(w.form.st.BasePitch + 30);
    w.f.midi.mapper->clear();
    QVERIFY(in->play(QStringLiteral("键盘"), {0x90, held, 100}));
    QTRY_VERIFY(w.f.midi.mapper->hex().contains(QStringLiteral("90 %1 64").arg(held, 2, 16, QLatin1Char('0')).toUpper()));
    QTRY_VERIFY(w.form.Picture1[30]->isLit());
    QCOMPARE(w.marked(), QStringLiteral("6 G4"));
    in->removeSource(QStringLiteral("键盘"));
    QTRY_VERIFY(!w.form.Picture1[30]->isLit());
    QTRY_VERIFY(w.f.midi.mapper->hex().contains(QStringLiteral("80 %1 00").arg(held, 2, 16, QLatin1Char('0')).toUpper()) ||
                w.f.midi.mapper->hex().contains(QStringLiteral("90 %1 00").arg(held, 2, 16, QLatin1Char('0')).toUpper()));
    QVERIFY(!w.form.Picture1[kF]->isLit());  // the keyboard's other note
    QCOMPARE(w.marked(), QStringLiteral("6 G4"));
    QVERIFY(w.form.practice->practising());
    w.tap(Qt::Key_G);
    QVERIFY(!w.form.practice->practising());
    // No take was written, and the text is as it was.
    QCOMPARE(w.form.Text3->text(), QStringLiteral("S4D4F4G4"));
    QCOMPARE(w.form.st.TakeText, QStringLiteral("S4D4F4G4"));
    QVERIFY(w.marked().isEmpty() && w.nextKeys().isEmpty());
    // The end hands the result over.
    QCOMPARE(w.reports.size(), 1);
    const score::PracticeResult& r = w.reports.first();
    QVERIFY(r.finished && !r.inTime);
    QCOMPARE(r.scoreText, QStringLiteral("S4D4F4G4"));
    QCOMPARE(r.speedIndex, kSlowest);
    QCOMPARE(r.notes.size(), std::size_t(4));
    QCOMPARE(r.wrongPresses, 2);  // D for S on the PC keys, the held note for G
    QCOMPARE(r.notes[0].wrongBefore, 1);
    QCOMPARE(r.notes[3].wrongBefore, 1);
    w.form.midiKeyboard->stop();
}

void TestPractice::practiseWithTheMouseInAPausedPerformance() {
    Window w;
    QDir().mkpath(ui::paths::recordFolder());
    QFile file(ui::paths::recordFolder() + QStringLiteral("/记录1.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Q8S4D4F4Q1Q1Q1Q\r\n");
    file.close();
    // 自动演奏, the record, 暂停演奏.
    w.click(w.form.Command2);
    const auto items = w.form.File1->findItems(QStringLiteral("记录1.txt"), Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    const QRect r = w.form.File1->visualItemRect(items.first());
    QTest::mouseClick(w.f.window(), Qt::LeftButton, {}, w.form.File1->viewport()->mapTo(&w.form, r.center()));
    w.click(w.form.Command3);
    QVERIFY(w.form.st.PlayPaused);
    w.choose(QStringLiteral("跟练"));
    QCOMPARE(w.marked(), QStringLiteral("2 S4"));
    for (const int key : {kD, kS}) {  // wrong, then right
        w.f.midi.mapper->clear();
        const QRect k = w.form.Picture1[key]->geometry();
        QTest::mouseClick(w.f.window(), Qt::LeftButton, {}, QPoint(k.center().x(), k.bottom() - 10));
        QVERIFY(w.f.midi.mapper->hex().contains(w.note(key)));
    }
    QCOMPARE(w.marked(), QStringLiteral("4 D4"));
    QCOMPARE(w.nextKeys(), QList<int>{kD});
    w.tap(Qt::Key_Escape);
    QCOMPARE(w.reports.size(), 1);
    QCOMPARE(w.reports.first().scoreName, QStringLiteral("记录1.txt"));
    QCOMPARE(w.reports.first().notes.size(), std::size_t(1));
    QVERIFY(w.form.st.PlayPaused);  // the performance stays paused where it was
}

void TestPractice::theScoreBoxTakesNoTypingWhilePractising_data() {
    QTest::addColumn<bool>("clickTheBox");
    // The menu hands the focus back to the box it was opened on as it closes: the first key may
    // come while the box still has it.
    QTest::newRow("the first keys after the menu") << false;
    QTest::newRow("after a click in the box") << true;
}

void TestPractice::theScoreBoxTakesNoTypingWhilePractising() {
    QFETCH(bool, clickTheBox);
    Window w(QStringLiteral("S4D4F4"));
    w.choose(QStringLiteral("跟练"));
    QVERIFY(w.form.practice->practising());
    if (clickTheBox) {
        w.click(w.form.Text3);
        QVERIFY(w.form.Text3->hasFocus() || w.form.键盘->hasFocus());
    }
    for (const Qt::Key k : {Qt::Key_D, Qt::Key_S, Qt::Key_Backspace, Qt::Key_D}) w.tap(k);
    // Each note key sounded and counted; the text is as it was.
    QVERIFY(w.f.midi.mapper->hex().contains(w.note(kS)));
    QCOMPARE(w.form.Text3->text(), QStringLiteral("S4D4F4"));
    QVERIFY(w.f.messages.isEmpty());
    QCOMPARE(w.marked(), QStringLiteral("4 F4"));
    QTRY_VERIFY(w.form.键盘->hasFocus());
    // Pasting is typing too: Ctrl+V in the box is the V key of the keyboard, a wrong note.
    QApplication::clipboard()->setText(QStringLiteral("Q4"));
    QTest::keyClick(w.form.Text3, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w.form.Text3->text(), QStringLiteral("S4D4F4"));
    w.tap(Qt::Key_Escape);
    QVERIFY(!w.form.practice->practising());
    QCOMPARE(w.reports.size(), 1);
    QCOMPARE(w.reports.first().wrongPresses, 2);
    // The practice over, the box is for writing again.
    w.click(w.form.Text3);
    QTest::keyClick(w.f.window(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(w.form.Text3, QStringLiteral("G4"));
    QCOMPARE(w.form.Text3->text(), QStringLiteral("S4D4F4G4"));
}

namespace {

// The symbols of the 简谱 sheet on show that its marks cover, the amber one first.
QList<int> sheetMarks(const Yupuct& sheet) {
    QList<int> symbols;
    const auto& places = sheet.st.jianpuLayout->places;
    for (const auto& mark : sheet.Image1->marks()) {
        for (int i = 0; i < int(places.size()); ++i) {
            if (places[size_t(i)].page == mark.page && places[size_t(i)].box == mark.box) symbols << i;
        }
    }
    return symbols;
}


}  // namespace

// 显示乐谱, 显示简谱, then 跟练 from the sheet's menu: the sheet marks the note to play and tints
// the one after it; the PC keys on the play button sound, the right one moves on.
void TestPractice::practiseOnTheJianpuSheet() {
    Window w;
    w.form.Text3->setPlainText(QStringLiteral("S4D4Q4F4"));
    w.click(w.form.XSYP);
    Yupuct* sheet = w.form.sheet->window();
    QVERIFY(sheet && QTest::qWaitForWindowExposed(sheet));
    sheet->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(sheet));
    chooseInSheetMenu(sheet, QStringLiteral("显示简谱"));
    QTRY_VERIFY(sheet->Image1->pageCount() > 0);
    QList<int> notes;  // the sheet's notes (not its rest), in order
    const auto& symbols = sheet->st.jianpu->symbols;
    for (int i = 0; i < int(symbols.size()); ++i) {
        if (symbols[size_t(i)].kind == score::SheetSymbol::Kind::Note && symbols[size_t(i)].digit > 0) notes << i;
    }
    QCOMPARE(notes.size(), 3);

    chooseInSheetMenu(sheet, QStringLiteral("跟练"));
    QTRY_VERIFY(sheet->practice->practising());
    QCOMPARE(sheetMarks(*sheet), (QList<int>{notes[0], notes[1]}));
    const auto tap = [&](Qt::Key k) { QTest::keyClick(sheet->windowHandle(), k); };
    w.f.midi.mapper->clear();
    tap(Qt::Key_D);  // wrong: sounds, nothing moves
    QVERIFY(w.f.midi.mapper->hex().contains(
        QStringLiteral("90 %1 5F").arg(sheet->st.BasePitch + kD, 2, 16, QLatin1Char('0')).toUpper()));
    QCOMPARE(sheetMarks(*sheet), (QList<int>{notes[0], notes[1]}));
    tap(Qt::Key_S);
    QCOMPARE(sheetMarks(*sheet), (QList<int>{notes[1], notes[2]}));
    tap(Qt::Key_D);
    QCOMPARE(sheetMarks(*sheet), QList<int>{notes[2]});
    // While practising the sheet does not play itself.
    QTest::mouseClick(sheet->windowHandle(), Qt::RightButton, {}, sheet->Image1->mapTo(sheet, QPoint(400, 300)));
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    QStringList entries;
    for (QAction* a : menu->actions()) {
        if (a->isEnabled() && !a->text().isEmpty()) entries << a->text();
    }
    menu->close();
    QVERIFY(entries.contains(QStringLiteral("结束跟练")) && !entries.contains(QStringLiteral("演奏简谱")));
    QVERIFY(w.reports.isEmpty());
    tap(Qt::Key_F);  // the last note: the practice ends, its result shown as the main window's are
    QVERIFY(!sheet->practice->practising());
    QVERIFY(sheet->Image1->marks().empty());
    QCOMPARE(w.reports.size(), 1);
    QVERIFY(w.reports.first().finished);
    QCOMPARE(w.reports.first().notes.size(), std::size_t(3));
    QCOMPARE(w.reports.first().wrongPresses, 1);
    QCOMPARE(w.reports.first().scoreText, QStringLiteral("S4D4Q4F4"));

    // Ended early by Esc, and by leaving the window: the notes reached.
    for (const bool leave : {false, true}) {
        chooseInSheetMenu(sheet, QStringLiteral("跟练"));
        QTRY_VERIFY(sheet->practice->practising());
        tap(Qt::Key_S);
        if (leave) {
            QTest::mouseClick(sheet->windowHandle(), Qt::LeftButton, {}, sheet->fhzjm->mapTo(sheet, sheet->fhzjm->rect().center()));
            QTRY_VERIFY(w.form.isVisible());
        } else {
            tap(Qt::Key_Escape);
        }
        QVERIFY(!sheet->practice->practising());
        QCOMPARE(w.reports.size(), leave ? 3 : 2);
        QVERIFY(!w.reports.last().finished);
        QCOMPARE(w.reports.last().notes.size(), std::size_t(1));
    }
}

void TestPractice::whatEndsOrStopsAPractice_data() {
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");  // "" for none
    QTest::addColumn<int>("reports");
    QTest::newRow("Esc") << "S4D4" << "esc" << "" << 1;
    QTest::newRow("the menu's 结束跟练") << "S4D4" << "menu" << "" << 1;
    QTest::newRow("leaving keyboard performance") << "S4D4" << "leave" << "" << 1;
    QTest::newRow("a score dropped into the box") << "S4D4" << "drop" << "乐谱改动了，跟练已经结束。" << 1;
    QTest::newRow("a score without notes") << "Q4W4" << "" << "乐谱里没有要弹的音符，跟练没有开始。" << 0;
    QTest::newRow("a selection without notes") << "S4Q4W4D4" << "part" << "选中的部分没有要弹的音符，跟练没有开始。" << 0;
}

void TestPractice::whatEndsOrStopsAPractice() {
    QFETCH(QString, score);
    QFETCH(QString, how);
    QFETCH(QString, message);
    QFETCH(int, reports);
    Window w(score);
    if (how == "part") {
        w.form.Text3->select(2, 4);  // "Q4W4": a rest and a hold
        w.choose(QStringLiteral("跟练选中的部分"));
    } else {
        w.choose(QStringLiteral("跟练"));
    }
    if (how.isEmpty() || how == "part") {
        QVERIFY(!w.form.practice->practising());
        QVERIFY(w.marked().isEmpty() && w.nextKeys().isEmpty());
        QVERIFY(!w.form.Text3->isReadOnly());
    } else {
        QVERIFY(w.form.practice->practising());
        w.tap(Qt::Key_S);
        if (how == "esc") w.tap(Qt::Key_Escape);
        if (how == "menu") w.choose(QStringLiteral("结束跟练"));
        if (how == "leave") w.click(w.form.键盘);
        if (how == "drop") {
            QFile file(w.f.dir.filePath(QStringLiteral("另一首.txt")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("F4G4");
            file.close();
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(file.fileName())});
            QWidget* box = w.form.Text3->viewport();
            QDragEnterEvent enter(box->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(box, &enter);
            QDropEvent drop(box->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(box, &drop);
            QTRY_COMPARE(w.form.Text3->text(), QStringLiteral("F4G4"));
        }
        QVERIFY(!w.form.practice->practising());
        QVERIFY(w.marked().isEmpty() && w.nextKeys().isEmpty());
    }
    QCOMPARE(w.f.messages, message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(w.reports.size(), reports);
    if (reports) {
        QVERIFY(!w.reports.first().finished);
        QCOMPARE(w.reports.first().notes.size(), std::size_t(1));
    }
    if (how != "drop") QCOMPARE(w.form.Text3->text(), score);  // no take written
    QVERIFY(!w.form.Text3->isReadOnly());  // the box takes typing again
}

void TestPractice::partAndChoicesFromTheMenu() {
    Window w(QStringLiteral("S4D4F4G4"));
    // Without a selection there is no part to practise.
    QVERIFY(!w.entry(QStringLiteral("跟练选中的部分"))->isEnabled());
    w.closeMenu();
    w.form.Text3->select(2, 4);  // "D4F4"
    // The choices, kept for the next run.
    w.choose(QStringLiteral("按节拍"));
    w.choose(QStringLiteral("循环"));
    w.choose(QStringLiteral("循环"));
    QSettings settings(QStringLiteral("muyechan"), QStringLiteral("muyechan"));
    QCOMPARE(settings.value(QStringLiteral("practice/in-time")).toBool(), true);
    QCOMPARE(settings.value(QStringLiteral("practice/loop")).toBool(), false);
    QVERIFY(w.entry(QStringLiteral("按节拍"))->isChecked());
    w.closeMenu();
    // In time the score runs on its own clock: D due 1 s after the start, F half a second later.
    w.choose(QStringLiteral("跟练选中的部分"));
    QVERIFY(w.form.practice->practising() && w.form.practice->inTime());
    QVERIFY(w.marked().isEmpty());  // before the first note is due
    QCOMPARE(w.nextKeys(), QList<int>{kD});
    w.now = 1040;
    w.tap(Qt::Key_D);
    QCOMPARE(w.marked(), QStringLiteral("2 D4"));
    QCOMPARE(w.nextKeys(), QList<int>{kF});
    w.now = 3000;  // F passes unplayed
    QTRY_VERIFY(!w.form.practice->practising());
    QCOMPARE(w.reports.size(), 1);
    const score::PracticeResult& r = w.reports.first();
    QVERIFY(r.inTime && r.finished);
    QCOMPARE(r.notes.size(), std::size_t(2));
    QCOMPARE(r.notes[0].errorMs, std::optional<double>(40));
    QVERIFY(!r.notes[1].errorMs);
    QCOMPARE(w.form.Text3->text(), QStringLiteral("S4D4F4G4"));
}

QTEST_MAIN(TestPractice)
#include "tst_practice.moc"
