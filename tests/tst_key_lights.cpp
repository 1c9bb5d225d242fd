// The keys light while their notes sound: driven through real pointer and key events, checked
// on each key's state and on the pixels it shows, against what reached the device.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/key_lights.h"
#include "app/keyboard_map.h"
#include "app/sheet_opening.h"
#include "form1_fixture.h"
#include "sheet/sheet_key_lights.h"
#include "sheet/yupuct.h"
#include "ui/file_list_box.h"
#include "ui/key_widget.h"
#include "ui/note_watch.h"
#include "ui/paths.h"

namespace {

QPoint keyPoint(Form1& w, int i) {
    // Low on a white key (below the black keys), high on a black key.
    const QRect r = w.Picture1[i]->geometry();
    return QPoint(r.center().x(), w.Picture1[i]->isBlack() ? r.top() + 20 : r.bottom() - 10);
}

// The on-screen keys lit now.
QList<int> litKeys(Form1& w) {
    QList<int> lit;
    for (int i = 0; i < 65; ++i) {
        if (w.Picture1[i]->isLit()) lit << i;
    }
    return lit;
}

// Amber: what a lit key or keycap shows, and what no unlit one has anywhere on its face.
bool amber(QRgb c) { return qRed(c) > 180 && qRed(c) - qBlue(c) > 80; }

// The colour in the middle of a key's face as it is painted on screen.
QRgb keyFace(ui::KeyWidget* key) {
    const QImage img = key->grab().toImage();
    return img.pixel(img.width() / 2, img.height() * 3 / 4);
}

// The colour at the middle of a keycap's top face on the keyboard map as shown.
QRgb mapCap(Form1& w, std::int16_t keyCode) {
    const QImage img = w.谱->grab().toImage();
    const qreal sx = img.width() / qreal(app::kKeyboardMapSize.width());
    const qreal sy = img.height() / qreal(app::kKeyboardMapSize.height());
    for (const app::KeyboardMapKey& k : app::keyboardMapLayout()) {
        // A point on the face clear of the legend and the red digit: its lower-left corner.
        if (k.keyCode == keyCode)
            return img.pixel(int((k.rect.left() + 6) * sx), int((k.rect.bottom() - 9) * sy));
    }
    return 0;
}

// The window hears of changes at most once a screen frame.
void settle() { QTest::qWait(20); }

}  // namespace

class TestKeyLights : public QObject {
    Q_OBJECT
private slots:
    void repaintIsQueuedAfterTheMessage();
    void mouseKeyLitUntilSilenced_data();
    void mouseKeyLitUntilSilenced();
    void keyboardMapFollowsThePcKeys();
    void playedRecordLightsKeysInTurn();
    void sheetWindowKeys();
};

void TestKeyLights::repaintIsQueuedAfterTheMessage() {
    MidiFixture m;
    platform::MidiOutputService::instance().deviceCount();
    QVERIFY(OpenMidiDevice(0));
    ui::NoteWatch watch;
    int changes = 0;
    QObject::connect(&watch, &ui::NoteWatch::changed, [&] { ++changes; });
    // The note goes out at once; the window hears of it only when the event loop runs again.
    NoteOn(0, 60, 95);
    QCOMPARE(m.port0->hex(), QStringList{"90 3C 5F"});
    QCOMPARE(changes, 0);
    QVERIFY(ui::NoteWatch::sounding().test(60));
    settle();
    QCOMPARE(changes, 1);
    // A burst of messages is one repaint; messages that change nothing are none.
    for (int n = 36; n <= 100; ++n) NoteOff(0, std::int16_t(n));
    NoteOn(0, 62, 95);
    settle();
    QCOMPARE(changes, 2);
    ControlChange(0, 7, 100);
    NoteOff(0, 61);
    settle();
    QCOMPARE(changes, 2);
    QVERIFY(ui::NoteWatch::sounding() == std::bitset<128>().set(62));
    // Closing the device releases what it had sounding.
    CloseMidiDevice();
    settle();
    QCOMPARE(changes, 3);
    QVERIFY(ui::NoteWatch::sounding().none());
}

void TestKeyLights::mouseKeyLitUntilSilenced_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("mute pad swept") << "mute";
    QTest::newRow("another device chosen") << "device";
    QTest::newRow("instrument changed, then the mute pad") << "instrument";
    QTest::newRow("key list changed") << "key";
}

void TestKeyLights::mouseKeyLitUntilSilenced() {
    QFETCH(QString, how);
    Form1Fixture f;
    Form1& w = *f.form;
    QWindow* win = f.window();
    QVERIFY(litKeys(w).isEmpty());
    QVERIFY(!amber(keyFace(w.Picture1[24])));
    QTest::mousePress(win, Qt::LeftButton, {}, keyPoint(w, 24));
    QTest::mouseRelease(win, Qt::LeftButton, {}, keyPoint(w, 24));
    QVERIFY(f.midi.mapper->hex().contains(QStringLiteral("90 3C 5F")));
    // The release leaves the note sounding, and the key lit.
    QTRY_COMPARE(litKeys(w), QList<int>{24});
    QVERIFY(amber(keyFace(w.Picture1[24])));
    QVERIFY(!amber(keyFace(w.Picture1[23])) && !amber(keyFace(w.Picture1[25])));

    if (how == QLatin1String("mute")) {
        QTest::mouseMove(win, f.centreOf(w.Label1));
    } else if (how == QLatin1String("device")) {
        pick(w.ComDevies, 1);
        QVERIFY(f.midi.port0->isOpen());
    } else if (how == QLatin1String("instrument")) {
        pick(w.ComSounds, 40);
        QVERIFY(f.midi.mapper->hex().contains(QStringLiteral("C0 28 00")));
        settle();
        QCOMPARE(litKeys(w), QList<int>{24});  // the note sounds on in the new instrument
        QTest::mouseMove(win, f.centreOf(w.Label1));
    } else if (how == QLatin1String("key")) {
        // Note 60 sounds on; at D it belongs to key 22.
        pick(w.YD, 2);
        QTRY_COMPARE(litKeys(w), QList<int>{22});
        QTest::mouseMove(win, f.centreOf(w.Label1));
    }
    QTRY_VERIFY(litKeys(w).isEmpty());
    QVERIFY(!amber(keyFace(w.Picture1[24])));
    QVERIFY(f.midi.errors.isEmpty());
}

void TestKeyLights::keyboardMapFollowsThePcKeys() {
    Form1Fixture f;
    Form1& w = *f.form;
    QWindow* win = f.window();
    QTest::mouseClick(win, Qt::LeftButton, {}, f.centreOf(w.键盘));
    QVERIFY(w.谱->isVisible());
    QVERIFY(!amber(mapCap(w, 'S')) && !amber(mapCap(w, 'D')));

    QTest::keyClick(win, Qt::Key_S);
    QTRY_COMPARE(w.lights->litMapKeys(), std::vector<std::int16_t>{'S'});
    QVERIFY(amber(mapCap(w, 'S')));
    QVERIFY(!amber(mapCap(w, 'D')) && !amber(mapCap(w, 'A')));
    // An instrument preset leaves the note, and its light, alone.
    QTest::keyClick(win, Qt::Key_F2);
    QCOMPARE(w.ComSounds->currentIndex(), 10);
    settle();
    QCOMPARE(w.lights->litMapKeys(), std::vector<std::int16_t>{'S'});
    QVERIFY(amber(mapCap(w, 'S')));
    // D takes over the note, and the light.
    QTest::keyClick(win, Qt::Key_D);
    QTRY_COMPARE(w.lights->litMapKeys(), std::vector<std::int16_t>{'D'});
    QVERIFY(amber(mapCap(w, 'D')));
    QVERIFY(!amber(mapCap(w, 'S')));
    // Q is the rest: nothing sounds, nothing is lit.
    QTest::keyClick(win, Qt::Key_Q);
    QTRY_VERIFY(w.lights->litMapKeys().empty());
    QVERIFY(!amber(mapCap(w, 'D')));
    QVERIFY(f.midi.errors.isEmpty());
}

void TestKeyLights::playedRecordLightsKeysInTurn() {
    Form1Fixture f;
    Form1& w = *f.form;
    QWindow* win = f.window();
    QDir().mkpath(ui::paths::recordFolder());
    QFile record(ui::paths::recordFolder() + QStringLiteral("/记录1.txt"));
    QVERIFY(record.open(QIODevice::WriteOnly));
    record.write("QS1D1F1Q1G1Q1Q1Q\r\n");
    record.close();
    // Every state the keys pass through while the record plays.
    QList<QList<int>> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QList<int> now = litKeys(w);
        if (seen.isEmpty() || seen.last() != now) seen << now;
    });
    watch.start(1);
    QTest::mouseClick(win, Qt::LeftButton, {}, f.centreOf(w.Command2));
    const auto items = w.File1->findItems(QStringLiteral("记录1.txt"), Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    QTest::mouseClick(win, Qt::LeftButton, {},
                      w.File1->viewport()->mapTo(&w, w.File1->visualItemRect(items.first()).center()));
    QTRY_VERIFY_WITH_TIMEOUT(!w.st.AutoPlayMode, 10000);
    settle();
    watch.stop();
    if (seen.last() != litKeys(w)) seen << litKeys(w);
    QCOMPARE(seen, (QList<QList<int>>{{}, {24}, {26}, {28}, {}, {29}, {}}));
    QVERIFY(f.midi.errors.isEmpty());
}

void TestKeyLights::sheetWindowKeys() {
    Form1Fixture f;
    Form1& w = *f.form;
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(w.XSYP));
    Yupuct* y = w.sheet->window();
    QVERIFY(QTest::qWaitForWindowExposed(y));
    QWindow* win = y->windowHandle();
    QTest::mouseClick(win, Qt::LeftButton, {}, y->yzyy->mapTo(y, y->yzyy->rect().center()));
    const auto lit = [y] {
        QList<int> keys;
        for (int i = 0; i < sheet::kSheetKeyCount; ++i) {
            if (y->keyLights->lit().test(std::size_t(i))) keys << i;
        }
        return keys;
    };
    // The colour in the middle of a key of the row, as the window shows it.
    const auto face = [y](int i) {
        const QImage img = y->grab().toImage();
        const QPointF c = y->keyLights->mapTo(y, sheet::SheetKeyLights::keyRect(i).center().toPoint());
        return img.pixel((c * img.devicePixelRatio()).toPoint());
    };
    QVERIFY(!amber(face(0)));
    // S is the middle register's 1, Z the high register's 1, L the highest's 1 (folded), O the
    // low register's 7 (folded).
    const struct { Qt::Key key; int lit; } cases[] = {
        {Qt::Key_S, 0}, {Qt::Key_D, 1}, {Qt::Key_Z, 7}, {Qt::Key_M, 13}, {Qt::Key_L, 0}, {Qt::Key_O, 13},
    };
    for (const auto& c : cases) {
        QTest::keyClick(win, c.key);
        QTRY_COMPARE(lit(), QList<int>{c.lit});
        QVERIFY(amber(face(c.lit)));
    }
    QVERIFY(!amber(face(1)));
    QTest::keyClick(win, Qt::Key_Q);  // the rest
    QTRY_VERIFY(lit().isEmpty());
    QVERIFY(!amber(face(13)));
    // Back in the main window nothing sounds and nothing is lit.
    QTest::keyClick(win, Qt::Key_S);
    QTRY_COMPARE(lit(), QList<int>{0});
    QTest::mouseClick(win, Qt::LeftButton, {}, y->fhzjm->mapTo(y, y->fhzjm->rect().center()));
    QVERIFY(w.isVisible());
    settle();
    QVERIFY(lit().isEmpty() && litKeys(w).isEmpty());
    QVERIFY(f.midi.errors.isEmpty());
}

QTEST_MAIN(TestKeyLights)
#include "tst_key_lights.moc"
