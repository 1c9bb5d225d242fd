// Following a score as it plays, as a user plays a record from the list: the token that sounds
// marked in the score box at the moment its note-on reaches the device, the time over the box,
// the next note's key lit green, and the option that asks for it kept from run to run.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QThread>

#include "app/score_following.h"
#include "app/keyboard_map.h"
#include "form1_fixture.h"
#include "score/step_timer.h"
#include "ui/file_list_box.h"
#include "ui/key_widget.h"
#include "ui/score_text_box.h"
#include "app/sheet_opening.h"
#include "score/jianpu_sheet.h"
#include "sheet/sheet_image.h"
#include "sheet/sheet_player.h"
#include "sheet/yupuct.h"

namespace {

// What the window showed when a note-on reached the device.
struct AtNoteOn {
    int note = 0;
    std::int64_t deadlineNs = 0;  // when the step was placed (its deadline, or the click's moment)
    QString marked;               // "<start> <text>" of the marked characters, "" for none
    QString selected;             // the caret's selection
    QList<int> nextKeys;          // the on-screen keys lit as coming next
    bool inView = false;          // the mark wholly inside the box's viewport
    QList<int> sheetMarks;        // the 简谱 sheet's marked symbols, the sounding one first
};

// The notes a device was left sounding: note-ons without their note-off.
QSet<int> soundingNotes(const testing::RecordingMidiDevice& device) {
    QSet<int> on;
    for (const auto& m : device.messages()) {
        const int status = int(m.packed & 0xF0), note = int(m.packed >> 8 & 0x7F), velocity = int(m.packed >> 16 & 0x7F);
        if (status == 0x90 && velocity > 0) on.insert(note);
        if (status == 0x80 || (status == 0x90 && velocity == 0)) on.remove(note);
        if (status == 0xB0 && (note == 123 || note == 120)) on.clear();  // all notes off, all sound off
    }
    return on;
}

// The symbols of the 简谱 sheet on show that the marks cover, in the marks' order.
QList<int> sheetMarks(Form1& form) {
    QList<int> symbols;
    Yupuct* sheet = form.sheet->window();
    if (!sheet || !sheet->st.jianpuLayout) return symbols;
    const auto& places = sheet->st.jianpuLayout->places;
    for (const auto& mark : sheet->Image1->marks()) {
        for (int i = 0; i < int(places.size()); ++i) {
            if (places[size_t(i)].page == mark.page && places[size_t(i)].box == mark.box) symbols << i;
        }
    }
    return symbols;
}

// A recording device that looks at the window whenever a note-on arrives.
class WatchingDevice : public testing::RecordingMidiDevice {
public:
    explicit WatchingDevice(Form1*& form) : RecordingMidiDevice(QStringLiteral("内置合成器")), form_(form) {}
    int send(const std::uint8_t* bytes, std::size_t count) override {
        look(bytes, count, {});
        return RecordingMidiDevice::send(bytes, count);
    }
    int sendStamped(const std::uint8_t* bytes, std::size_t count, platform::MidiStamp stamp) override {
        look(bytes, count, stamp);
        return RecordingMidiDevice::sendStamped(bytes, count, stamp);
    }
    QList<AtNoteOn> seen;

private:
    void look(const std::uint8_t* bytes, std::size_t count, platform::MidiStamp stamp) {
        if (count < 3 || (bytes[0] & 0xF0) != 0x90 || bytes[2] == 0 || !form_) return;
        QVERIFY(QThread::currentThread() == qApp->thread());
        AtNoteOn at{bytes[1], stamp.scheduled ? stamp.ns : 0, {}, form_->Text3->textCursor().selectedText(), {}, false, {}};
        const auto marks = form_->Text3->extraSelections();
        if (!marks.isEmpty()) {
            at.marked = QString::number(marks.first().cursor.selectionStart()) + QLatin1Char(' ') +
                        marks.first().cursor.selectedText();
        }
        for (int i = 0; i < 65; ++i) {
            if (form_->Picture1[i]->isNext()) at.nextKeys << i;
        }
        const QRect mark = form_->Text3->playingMarkRect();
        at.inView = !mark.isEmpty() && form_->Text3->viewport()->rect().contains(mark);
        at.sheetMarks = sheetMarks(*form_);
        seen << at;
    }
    Form1*& form_;
};

// A main window on a watching device.
struct Following {
    Form1* form = nullptr;
    std::shared_ptr<WatchingDevice> device = std::make_shared<WatchingDevice>(form);
    Form1Fixture f{false};
    Following() {
        platform::MidiOutputService::instance().configure(device, {});
        form = f.form.get();
        f.show();
    }
    void click(QWidget* w) { QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(w)); }
    // 自动演奏, then the record in the list: it starts playing.
    void play(const QByteArray& record) {
        QFile file(ui::paths::recordFolder() + QStringLiteral("/记录1.txt"));
        QDir().mkpath(ui::paths::recordFolder());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(record);
        file.close();
        click(form->Command2);
        const auto items = form->File1->findItems(QStringLiteral("记录1.txt"), Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        const QRect r = form->File1->visualItemRect(items.first());
        QTest::mouseClick(f.window(), Qt::LeftButton, {}, form->File1->viewport()->mapTo(form, r.center()));
        QVERIFY(form->Timer3->isEnabled());
    }
    // A right click on the score box and its entry "提示下一个音".
    QAction* hintOption() {
        QTest::mouseClick(f.window(), Qt::RightButton, {}, f.centreOf(form->Text3));
        QMenu* menu = nullptr;
        [&] { QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))); }();
        for (QAction* a : menu ? menu->actions() : QList<QAction*>()) {
            if (a->text() == QStringLiteral("提示下一个音")) return a;
        }
        return nullptr;
    }
    void choose(QAction* a) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    }
    // 显示乐谱: the score-sheet window, shown.
    Yupuct* openSheet() {
        click(form->XSYP);
        Yupuct* w = form->sheet->window();
        return w && QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }
    QList<int> nextKeys() const {
        QList<int> keys;
        for (int i = 0; i < 65; ++i) {
            if (form->Picture1[i]->isNext()) keys << i;
        }
        return keys;
    }
};

// Green, as the next key's cap shows on the keyboard map: at the lower left of its top face, as
// shown, clear of the legends.
bool greenCap(Form1& w, std::int16_t keyCode) {
    const QImage img = w.谱->grab().toImage();
    const qreal sx = img.width() / qreal(app::kKeyboardMapSize.width());
    const qreal sy = img.height() / qreal(app::kKeyboardMapSize.height());
    for (const app::KeyboardMapKey& k : app::keyboardMapLayout()) {
        if (k.keyCode != keyCode) continue;
        const QRgb c = img.pixel(int((k.rect.left() + 6) * sx), int((k.rect.bottom() - 9) * sy));
        return qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 20;
    }
    return false;
}

}  // namespace

class TestFollowing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void marksEachTokenAsItSounds_data();
    void marksEachTokenAsItSounds();
    void pauseKeepsThePlaceAndResumesAtTheCursor();
    void nextKeyHintIsAChoiceKeptForNextTime();
    void nextKeycapOnTheKeyboardMap();
    void jianpuSheetMarksTheSameNotes();
    void jianpuSheetTurnsToTheNoteThatSounds();

private:
    QTemporaryDir config_;
};

void TestFollowing::init() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
    QSettings(QStringLiteral("muyechan"), QStringLiteral("muyechan")).clear();
}

void TestFollowing::marksEachTokenAsItSounds_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("marked");  // at each note-on: where the mark starts, what it covers
    QTest::addColumn<QList<int>>("waits");    // ms from each note-on to the next, on the step clock
    // 89 ms a tick (the speed the window starts at).
    QTest::newRow("notes and rests") << QByteArray("QS2D2F4G1Q1Q1Q1Q\r\n")
                                     << QStringList{"1 S2", "3 D2", "5 F4", "7 G1"} << QList<int>{178, 178, 356};
    QTest::newRow("a hold between") << QByteArray("Q1S2W3D1Q1Q1Q1Q\r\n")
                                    << QStringList{"2 S2", "6 D1"} << QList<int>{178 + 267};
    // An instrument's 2 ms step falls late as a rule of the step clock: no times for it.
    QTest::newRow("an instrument between") << QByteArray("Q1S2A5D1Q1Q1Q1Q\r\n")
                                           << QStringList{"2 S2", "6 D1"} << QList<int>{};
    QTest::newRow("heads without a number keep the wait") << QByteArray("Q1S1DF2GQ1Q1Q1Q\r\n")
                                                          << QStringList{"2 S1", "4 D", "5 F2", "7 G"}
                                                          << QList<int>{89, 89, 178};
    // Wrapped over more lines than the box shows.
    QTest::newRow("far down the text") << QByteArray("Q1").repeated(100) + "S1Q1Q\r\n"
                                       << QStringList{"200 S1"} << QList<int>{};
}

void TestFollowing::marksEachTokenAsItSounds() {
    QFETCH(QByteArray, record);
    QFETCH(QStringList, marked);
    QFETCH(QList<int>, waits);
    Following w;
    w.play(record);
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->st.AutoPlayMode, 10000);
    QStringList seenMarks;
    for (const AtNoteOn& at : w.device->seen) {
        seenMarks << at.marked;
        // The caret's selection is the player's as ever: the head alone.
        QCOMPARE(at.selected, at.marked.section(QLatin1Char(' '), 1).left(1));
        QVERIFY(at.inView);
    }
    QCOMPARE(seenMarks, marked);
    // The marks came with the notes, on the steps' own times.
    for (int i = 0; i < waits.size(); ++i) {
        const AtNoteOn& from = w.device->seen.at(i);
        const AtNoteOn& to = w.device->seen.at(i + 1);
        if (from.deadlineNs == 0) continue;  // sent at once: no time to compare
        QCOMPARE((to.deadlineNs - from.deadlineNs) / 1000000, std::int64_t(waits.at(i)));
    }
    // The end takes the mark and the time away.
    QVERIFY(w.form->Text3->extraSelections().isEmpty());
    QVERIFY(!w.form->following->timeLabel()->isVisible());
}

void TestFollowing::pauseKeepsThePlaceAndResumesAtTheCursor() {
    Following w;
    // 1 s a step at the slowest speed, 4.375 s in all.
    pick(w.form->SD, 0);
    w.play("S8D8F8G8Q1Q1Q1Q\r\n");
    QLabel* time = w.form->following->timeLabel();
    QVERIFY(time->isVisible());
    QCOMPARE(time->text(), QStringLiteral("当前：0分00秒 / 共 0分04秒"));
    // Inside the box, clear of the mark.
    QVERIFY(w.form->Text3->rect().contains(time->geometry()));
    QVERIFY(!time->geometry().intersects(w.form->Text3->playingMarkRect().translated(w.form->Text3->viewport()->pos())));

    w.click(w.form->Command3);  // 暂停演奏
    QVERIFY(w.form->st.PlayPaused);
    QCOMPARE(w.form->Text3->extraSelections().size(), 1);
    QCOMPARE(w.form->Text3->extraSelections().first().cursor.selectedText(), QStringLiteral("S8"));
    QCOMPARE(w.form->Text3->textCursor().selectedText(), QStringLiteral("S"));
    QVERIFY(time->isVisible());

    // The user clicks the caret in just after F (playing goes on one character before the
    // caret, at F) and goes on from there.
    QTextCursor at = w.form->Text3->textCursor();
    at.setPosition(5);
    const QRect caret = w.form->Text3->cursorRect(at);
    QTest::mouseClick(w.f.window(), Qt::LeftButton, {},
                      w.form->Text3->viewport()->mapTo(w.form, QPoint(caret.left() - 2, caret.center().y())));
    QCOMPARE(w.form->Text3->selStart(), 5);
    w.device->seen.clear();
    w.click(w.form->Command3);  // 从光标处演奏
    QCOMPARE(w.device->seen.size(), 1);
    QCOMPARE(w.device->seen.first().marked, QStringLiteral("4 F8"));
    w.click(w.form->Command3);  // paused on F: two seconds into the score
    QCOMPARE(time->text(), QStringLiteral("当前：0分02秒 / 共 0分04秒"));

    w.click(w.form->Command2);  // 停止演奏
    QVERIFY(w.form->Text3->extraSelections().isEmpty());
    QVERIFY(!time->isVisible());
}

void TestFollowing::nextKeyHintIsAChoiceKeptForNextTime() {
    // A long rest first: time to choose while nothing sounds yet.
    const QByteArray record("Q20S4D4F4S4Q1Q1Q\r\n");
    {
        Following w;
        w.play(record);
        QVERIFY(w.nextKeys().isEmpty());  // off until chosen
        QAction* hint = w.hintOption();
        QVERIFY(hint && hint->isCheckable() && !hint->isChecked());
        w.choose(hint);
        QTRY_COMPARE(w.nextKeys(), QList<int>{60 - w.form->st.BasePitch});
        QTRY_VERIFY_WITH_TIMEOUT(!w.form->st.AutoPlayMode, 10000);
        // Each note-on finds the key of the note after it lit, the last none.
        const QList<AtNoteOn>& seen = w.device->seen;
        QCOMPARE(seen.size(), 4);
        for (int i = 0; i < seen.size(); ++i) {
            const QList<int> expected =
                i + 1 < seen.size() ? QList<int>{seen.at(i + 1).note - w.form->st.BasePitch} : QList<int>{};
            QCOMPARE(seen.at(i).nextKeys, expected);
        }
        QVERIFY(w.nextKeys().isEmpty());  // the end puts it out
    }
    // Chosen last time: lit from the first step on; a pause puts it out.
    Following w;
    w.play(record);
    QCOMPARE(w.nextKeys(), QList<int>{60 - w.form->st.BasePitch});
    QTRY_COMPARE(w.device->seen.size(), 1);
    QCOMPARE(w.device->seen.first().nextKeys, QList<int>{62 - w.form->st.BasePitch});
    w.click(w.form->Command3);
    QVERIFY(w.nextKeys().isEmpty());
    QAction* hint = w.hintOption();
    QVERIFY(hint && hint->isChecked());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    w.click(w.form->Command2);
}

void TestFollowing::nextKeycapOnTheKeyboardMap() {
    QSettings(QStringLiteral("muyechan"), QStringLiteral("muyechan")).setValue(QStringLiteral("play/next-note-hint"), true);
    Following w;
    w.click(w.form->键盘);
    QVERIFY(w.form->谱->isVisible());
    // Paused, the take edited into a score, played from the start.
    w.click(w.form->Command3);
    w.form->Text3->setText(QStringLiteral("Q20S4D4Q"));
    QTextCursor start = w.form->Text3->textCursor();
    start.setPosition(0);
    w.form->Text3->setTextCursor(start);
    w.click(w.form->Command3);
    QVERIFY(w.form->Timer3->isEnabled());
    QCOMPARE(w.nextKeys(), QList<int>{60 - w.form->st.BasePitch});
    QVERIFY(greenCap(*w.form, 'S'));
    QVERIFY(!greenCap(*w.form, 'D'));
    QTRY_VERIFY_WITH_TIMEOUT(greenCap(*w.form, 'D'), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->Timer3->isEnabled(), 5000);
    QVERIFY(!greenCap(*w.form, 'S') && !greenCap(*w.form, 'D'));
}

void TestFollowing::jianpuSheetMarksTheSameNotes() {
    QSettings(QStringLiteral("muyechan"), QStringLiteral("muyechan")).setValue(QStringLiteral("play/next-note-hint"), true);
    Following w;
    // A rest first, a hold lengthening D, a rest between, an instrument change.
    w.form->Text3->setPlainText(QStringLiteral("Q4S4D4W4F4Q4A1S4Q"));
    Yupuct* sheet = w.openSheet();
    QVERIFY(sheet);
    chooseInSheetMenu(sheet, QStringLiteral("显示简谱"));
    QTRY_VERIFY(sheet->Image1->pageCount() > 0);
    chooseInSheetMenu(sheet, QStringLiteral("演奏简谱"));
    QTRY_VERIFY(sheet->player->playing());
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->player->playing(), 10000);
    // The sheet's notes in order (rests are 0s): each note-on finds its own note marked and the
    // next one hinted.
    QList<int> notes;
    const auto& symbols = sheet->st.jianpu->symbols;
    for (int i = 0; i < int(symbols.size()); ++i) {
        if (symbols[size_t(i)].kind == score::SheetSymbol::Kind::Note && symbols[size_t(i)].digit > 0) notes << i;
    }
    QCOMPARE(notes.size(), 4);
    const QList<AtNoteOn>& seen = w.device->seen;
    QCOMPARE(seen.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QList<int> expected = i < 3 ? QList<int>{notes[i], notes[i + 1]} : QList<int>{notes[i]};
        QCOMPARE(seen.at(i).sheetMarks, expected);
    }
    // The end takes the marks away and leaves nothing sounding.
    QVERIFY(sheet->Image1->marks().empty());
    QVERIFY(soundingNotes(*w.device).isEmpty());
}

void TestFollowing::jianpuSheetTurnsToTheNoteThatSounds() {
    Following w;
    w.form->Text3->setPlainText(QStringLiteral("Q1") + QStringLiteral("S1D1").repeated(400) + QStringLiteral("Q"));
    Yupuct* sheet = w.openSheet();
    QVERIFY(sheet);
    chooseInSheetMenu(sheet, QStringLiteral("显示简谱"));
    QTRY_VERIFY(sheet->Image1->pageCount() > 2);
    pick(sheet->SD, int(play::kSpeedItems.size()) - 1);  // this window's own speed, the fastest
    chooseInSheetMenu(sheet, QStringLiteral("演奏简谱"));
    QTRY_VERIFY(!sheet->Image1->marks().empty());
    QCOMPARE(sheet->Image1->page(), 0);
    // Turned to the page where the notes go on.
    QTRY_VERIFY_WITH_TIMEOUT(sheet->Image1->page() == 1, 30000);
    QCOMPARE(sheet->Image1->marks().front().page, 1);
    // Tinted as a user sees it: the middle of the box's top edge, clear of the ink, is amber.
    QTRY_VERIFY(sheet->Image1->pageReady());
    const auto mark = sheet->Image1->marks().front();
    const QSizeF page = sheet->st.jianpuLayout->pageSize;
    const QSizeF fit = page.scaled(QSizeF(sheet->Image1->size()), Qt::KeepAspectRatio);
    const qreal scale = fit.width() / page.width();
    const QPointF inBox((sheet->Image1->width() - fit.width()) / 2 + mark.box.center().x() * scale,
                        (mark.box.top() + 2) * scale);
    const QImage shot = sheet->Image1->grab().toImage();
    const QRgb c = shot.pixel((inBox * shot.devicePixelRatio()).toPoint());
    QVERIFY2(qRed(c) > 230 && qGreen(c) > 170 && qGreen(c) < 230 && qBlue(c) < 120, qPrintable(QColor(c).name()));
    // Esc stops it: marks gone, nothing left sounding.
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);
    QVERIFY(!sheet->player->playing());
    QVERIFY(sheet->Image1->marks().empty());
    QVERIFY(soundingNotes(*w.device).isEmpty());
}

QTEST_MAIN(TestFollowing)
#include "tst_following.moc"
