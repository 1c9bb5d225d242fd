// The score's timed events against the player itself: the same texts played step by step by the
// main window and read at once by score::scoreEvents must send the same notes at the same times.
#include <QComboBox>
#include <QtTest>

#include "player_events.h"
#include "play/key_and_speed.h"
#include "score/score_events.h"

class TestScoreEvents : public QObject {
    Q_OBJECT
private slots:
    void sameAsThePlayer_data();
    void sameAsThePlayer();
    void readsAsDocumented_data();
    void readsAsDocumented();
};

namespace {
using score::EventType;

QString describe(const QList<score::ScoreEvent>& events) {
    QStringList out;
    for (const auto& e : events) {
        const char* type = e.type == EventType::NoteOn ? "on" : e.type == EventType::NoteOff ? "off" : "pc";
        out << QStringLiteral("%1 %2 %3").arg(e.ms).arg(QLatin1String(type)).arg(e.value);
    }
    return out.join(QLatin1String(", "));
}

}  // namespace

void TestScoreEvents::sameAsThePlayer_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("key");
    // The notation's corners: carried numbers, a "0" after a head, three digits, other heads
    // repeating the key, W holding (and other heads after W holding on), instrument commands
    // in and beyond the list and without a number, the end on a note, a rest or a command.
    QTest::newRow("scale") << "S8DFGHJKQ" << 0 << 0;
    QTest::newRow("carried") << "S2DF4GHQ" << 6 << 3;
    QTest::newRow("zero after a head") << "S2S05Q" << 12 << 0;
    QTest::newRow("three digits") << "S100DQ" << 0 << 11;
    QTest::newRow("other heads repeat") << "D2s8 3,中Q" << 5 << 0;
    QTest::newRow("hold") << "S2W8DQ" << 0 << 0;
    QTest::newRow("other after hold") << "S2W8xDQ" << 0 << 0;
    QTest::newRow("rest then other") << "S2Q3sD1Q" << 2 << 0;
    QTest::newRow("instruments") << "A12S4A0DA123FQ" << 0 << 0;
    QTest::newRow("instrument beyond the list") << "S1A99A127Q" << 0 << 0;
    QTest::newRow("ends on an instrument") << "S1A5" << 0 << 0;
    QTest::newRow("ends on a note") << "Q1S8" << 0 << 0;
    QTest::newRow("no number at the start") << "QS8SHH" << 6 << 0;
    QTest::newRow("extremes") << "P99/99[1'1;]Q" << 12 << 11;
    QTest::newRow("a take") << "Q0S8D12F0G99H" << 6 << 0;
    QTest::newRow("empty") << "" << 6 << 0;
    QTest::newRow("sample") << "QS8SHHJJH16G8GFFDDS16H8HGGFFD16H8HGGFFD16S8SHHJJH16G8GFFDDS16Q" << 6 << 0;
}

void TestScoreEvents::sameAsThePlayer() {
    QFETCH(QString, text);
    QFETCH(int, speed);
    QFETCH(int, key);
    Form1Fixture f;
    const QList<score::ScoreEvent> player = playerEvents(f, text, speed, key);
    score::PerformanceSettings settings;
    settings.tickMs = play::tickFor(speed);
    settings.basePitch = play::basePitchFor(key);
    settings.instrumentCount = f.form->ComSounds->count();
    QList<score::ScoreEvent> events = score::scoreEvents(text, settings).events;
    for (auto& e : events) e.position = 0;
    QCOMPARE(describe(events), describe(player));
    QCOMPARE(events, player);
}

void TestScoreEvents::readsAsDocumented_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("endMs");
    // At speed index 0 (125 ms a tick), key C (note 36 is offset 0).
    QTest::newRow("carried and held") << "S2W8DQ" << "0 on 60, 1250 off 60, 1250 on 62, 2250 off 62" << 2250;
    QTest::newRow("instrument waits 2 ms") << "A12S4Q" << "0 pc 12, 2 on 60, 502 off 60" << 502;
    QTest::newRow("last note silenced at once") << "Q1S8" << "125 on 60, 125 off 60" << 125;
    QTest::newRow("number 0 counts as 1 ms") << "SD" << "0 on 60, 1 off 60, 1 on 62, 1 off 62" << 1;
}

void TestScoreEvents::readsAsDocumented() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, endMs);
    score::PerformanceSettings settings;
    settings.tickMs = play::tickFor(0);
    const score::ScoreEvents e = score::scoreEvents(text, settings);
    QCOMPARE(describe(e.events), expected);
    QCOMPARE(e.endMs, endMs);
}

QTEST_MAIN(TestScoreEvents)
#include "tst_score_events.moc"
