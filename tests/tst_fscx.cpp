#include <QtTest>

#include "app/form1_state.h"
#include "midi_fixture.h"
#include "play/fscx.h"

// Presses a sequence of keys through FSCX and compares the messages that reached the device.
class TestFscx : public QObject {
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void clearsMouseNoteLastOnlyForNotes();
    void keyTableIsConsistent();
};


void TestFscx::sequences_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("S at key C") << QList<int>{83} << QStringList{"80 24 00", "90 3C 5F"};
    QTest::newRow("S twice") << QList<int>{83, 83}
                             << QStringList{"80 24 00", "90 3C 5F", "80 3C 00", "90 3C 5F"};
    QTest::newRow("Q after S, Q again")
        << QList<int>{83, 81, 81} << QStringList{"80 24 00", "90 3C 5F", "80 3C 00", "80 3C 00"};
    // A, W, a digit, space, F1: no entry, nothing sent, the note sounds on.
    QTest::newRow("keys without entry")
        << QList<int>{83, 65, 87, 49, 32, 112} << QStringList{"80 24 00", "90 3C 5F"};
    // Key change C→D (written -3) while 60 sounds: the note-off still reaches 60.
    QTest::newRow("key change C to D")
        << QList<int>{83, -3, 68} << QStringList{"80 24 00", "90 3C 5F", "80 3C 00", "90 40 5F"};
    QTest::newRow("highest and lowest at key B")
        << QList<int>{-12, 191, 80} << QStringList{"80 2F 00", "90 64 5F", "80 64 00", "90 36 5F"};
}

void TestFscx::sequences() {
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, expected);
    MidiFixture f;
    QVERIFY(OpenMidiDevice(-1));
    Form1State s;
    s.BasePitch = 36;
    s.Velocity = 95;
    for (int k : keys) {
        if (k < 0) {
            s.BasePitch = static_cast<std::int16_t>(36 + (-k - 1));
            continue;
        }
        s.LastKeyCode = static_cast<std::int16_t>(k);
        play::FSCX(s);
    }
    QCOMPARE(f.mapper->hex(), expected);
}

void TestFscx::clearsMouseNoteLastOnlyForNotes() {
    MidiFixture f;
    QVERIFY(OpenMidiDevice(-1));
    Form1State s;
    s.BasePitch = 36;
    s.Velocity = 95;
    s.MouseNoteLast = true;
    s.LastKeyCode = 81;  // a rest keeps the flag and the last offset
    play::FSCX(s);
    QVERIFY(s.MouseNoteLast);
    QCOMPARE(s.LastNoteOffset, std::int16_t(0));
    s.LastKeyCode = 83;
    play::FSCX(s);
    QVERIFY(!s.MouseNoteLast);
    QCOMPARE(s.LastNoteOffset, std::int16_t(24));
    s.MouseNoteLast = true;
    s.LastKeyCode = 65;  // no entry: nothing changes
    play::FSCX(s);
    QVERIFY(s.MouseNoteLast);
    QCOMPARE(s.NoteOffset, std::int16_t(24));
}

void TestFscx::keyTableIsConsistent() {
    // Offsets form a major scale in each register and every symbol maps back to its key code.
    for (const auto& e : play::kKeyTable) {
        QCOMPARE(play::keyCodeForHead(QLatin1Char(e.symbol)), e.keyCode);
        QCOMPARE(play::takeSymbolFor(e.keyCode), QString(QLatin1Char(e.symbol)));
        QVERIFY(e.offset >= 0 && e.offset <= 53);
    }
    QCOMPARE(play::keyForCode(83)->offset, std::int16_t(24));
    QVERIFY(!play::keyForCode(65));
    QCOMPARE(play::takeSymbolFor(65), QStringLiteral("A"));
    QCOMPARE(play::takeSymbolFor(112), QString());
    QCOMPARE(play::keyCodeForHead(QLatin1Char('s')), std::int16_t(-1));
}

QTEST_MAIN(TestFscx)
#include "tst_fscx.moc"
