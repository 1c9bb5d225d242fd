// Mouse performance through real pointer events on the window, checked on the messages that
// reach the device.
#include <QComboBox>
#include <QLabel>

#include "app/form1_layout.h"
#include "app/mouse_performance.h"
#include "ui/key_widget.h"
#include "ui/list_click.h"
#include "form1_fixture.h"
#include "play/fscx.h"

class TestMouse : public QObject {
    Q_OBJECT
private slots:
    void pressesAndDrags();
    void fastDragPassesEveryKey();
    void mutePad();
    void keyListBAndTheHighestKey();
    void keyboardNoteClearsTheRestrike();

private:
    static QPoint keyPoint(Form1Fixture& f, int i) {
        // Low on a white key (below the black keys), high on a black key.
        ui::KeyWidget* k = f.form->Picture1[i];
        const QRect r = k->geometry();
        return QPoint(r.center().x(), k->isBlack() ? r.top() + 20 : r.bottom() - 10);
    }
};

void TestMouse::pressesAndDrags() {
    Form1Fixture f;
    f.midi.mapper->clear();
    QWindow* w = f.window();
    // Right after start a press on key 0 sends nothing.
    QTest::mousePress(w, Qt::LeftButton, {}, keyPoint(f, 0));
    QTest::mouseRelease(w, Qt::LeftButton, {}, keyPoint(f, 0));
    QVERIFY(f.midi.mapper->hex().isEmpty());
    // Key 5: note-off 36, note-on 41.
    QTest::mousePress(w, Qt::LeftButton, {}, keyPoint(f, 5));
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"80 24 00", "90 29 5F"}));
    // Moving within the key re-strikes it; releasing sends nothing.
    f.midi.mapper->clear();
    QTest::mouseMove(w, keyPoint(f, 5) + QPoint(2, 0));
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"80 29 00", "90 29 5F"}));
    f.midi.mapper->clear();
    QTest::mouseRelease(w, Qt::LeftButton, {}, keyPoint(f, 5) + QPoint(2, 0));
    QVERIFY(f.midi.mapper->hex().isEmpty());
    // From key 24 over key 25: the leave re-strikes 24, the enter moves to 25.
    const QPoint onC(f.form->Picture1[24]->geometry().left() + 5, keyPoint(f, 25).y());
    QTest::mousePress(w, Qt::LeftButton, {}, onC);
    f.midi.mapper->clear();
    QTest::mouseMove(w, keyPoint(f, 25));
    QCOMPARE(f.midi.mapper->hex(),
             (QStringList{"80 3C 00", "90 3C 5F", "80 3C 00", "90 3D 5F"}));
    QTest::mouseRelease(w, Qt::LeftButton, {}, keyPoint(f, 25));
    QVERIFY(f.midi.errors.isEmpty());
}

void TestMouse::fastDragPassesEveryKey() {
    Form1Fixture f;
    QWindow* w = f.window();
    const int y = f.form->Picture1[0]->geometry().bottom() - 10;  // white keys only
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(f.form->Picture1[0]->geometry().center().x(), y));
    f.midi.mapper->clear();
    // One jump across twelve white keys.
    QTest::mouseMove(w, QPoint(f.form->Picture1[24]->geometry().center().x(), y));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(f.form->Picture1[24]->geometry().center().x(), y));
    QStringList notesOn;
    for (const QString& m : f.midi.mapper->hex()) {
        if (m.startsWith("90")) notesOn << m.mid(3, 2);
    }
    // Every white key from D (38) to C (60) sounded, in order.
    QStringList expected;
    for (int i = 1; i <= 24; ++i) {
        if (!app::isBlackKey(i)) expected << QStringLiteral("%1").arg(36 + i, 2, 16, QLatin1Char('0')).toUpper();
    }
    notesOn.removeDuplicates();
    QCOMPARE(notesOn, expected);
}

void TestMouse::mutePad() {
    Form1Fixture f;
    QWindow* w = f.window();
    f.midi.mapper->clear();
    const QPoint pad = f.centreOf(f.form->Label1);
    QTest::mouseMove(w, pad);
    QStringList expected;
    for (int n = 36; n <= 100; ++n) expected << QStringLiteral("80 %1 00").arg(n, 2, 16, QLatin1Char('0')).toUpper();
    QCOMPARE(f.midi.mapper->hex(), expected);
    QCOMPARE(f.form->st.LoopIndex, std::int16_t(65));
    // During a drag from a key, moving over the pad sends no sweep.
    QTest::mousePress(w, Qt::LeftButton, {}, keyPoint(f, 10));
    f.form->st.LoopIndex = 0;
    QTest::mouseMove(w, pad);
    QCOMPARE(f.form->st.LoopIndex, std::int16_t(0));
    QTest::mouseRelease(w, Qt::LeftButton, {}, pad);
}

void TestMouse::keyListBAndTheHighestKey() {
    Form1Fixture f;
    QWindow* w = f.window();
    QTest::mousePress(w, Qt::LeftButton, {}, keyPoint(f, 0) + QPoint(0, 0));
    QTest::mousePress(w, Qt::LeftButton, {}, keyPoint(f, 2));  // sound something
    QTest::mouseRelease(w, Qt::LeftButton, {}, keyPoint(f, 2));
    QTest::mousePress(w, Qt::LeftButton, {}, keyPoint(f, 0));  // key 0 at C: note 36
    QTest::mouseRelease(w, Qt::LeftButton, {}, keyPoint(f, 0));
    ui::setListIndex(f.form->YD, 11);  // B
    f.midi.mapper->clear();
    QTest::mousePress(w, Qt::LeftButton, {}, keyPoint(f, 64));
    QTest::mouseRelease(w, Qt::LeftButton, {}, keyPoint(f, 64));
    // The note-off reaches the 36 that sounds, started at C; key 64 sounds 111.
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"80 24 00", "90 6F 5F"}));
    f.midi.mapper->clear();
    QTest::mouseMove(w, f.centreOf(f.form->Label1));
    QCOMPARE(f.midi.mapper->hex().first(), QStringLiteral("80 2F 00"));
    QCOMPARE(f.midi.mapper->hex().last(), QStringLiteral("80 6F 00"));
}

void TestMouse::keyboardNoteClearsTheRestrike() {
    Form1Fixture f;
    QWindow* w = f.window();
    QTest::mousePress(w, Qt::LeftButton, {}, keyPoint(f, 7));
    QTest::mouseRelease(w, Qt::LeftButton, {}, keyPoint(f, 7));
    f.form->st.LastKeyCode = 83;
    f.form->FSCX();
    f.midi.mapper->clear();
    // The key the mouse played last now sends nothing; any other key sounds.
    QTest::mousePress(w, Qt::LeftButton, {}, keyPoint(f, 7));
    QTest::mouseRelease(w, Qt::LeftButton, {}, keyPoint(f, 7));
    QVERIFY(f.midi.mapper->hex().isEmpty());
    QTest::mousePress(w, Qt::LeftButton, {}, keyPoint(f, 9));
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"80 2B 00", "90 2D 5F"}));
    QTest::mouseRelease(w, Qt::LeftButton, {}, keyPoint(f, 9));
}

QTEST_MAIN(TestMouse)
#include "tst_mouse.moc"
