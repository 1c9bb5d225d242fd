#include <QtTest>

#include "score/step_timer.h"

using score::StepClock;
using score::StepSchedule;
using score::StepTimer;

namespace {

StepClock::time_point at(double ms) {
    return StepClock::time_point{} +
           std::chrono::duration_cast<StepClock::duration>(std::chrono::duration<double, std::milli>(ms));
}

double msOf(StepClock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

QString describe(const std::optional<StepClock::time_point>& t) {
    return t ? QString::number(msOf(*t)) : QStringLiteral("none");
}

}  // namespace

class TestStepTimer : public QObject {
    Q_OBJECT
private slots:
    void schedule_data();
    void schedule();
    void playerPatterns_data();
    void playerPatterns();
};

// A script against a clock that only moves when told:
//   "t 12.5"      the time is now 12.5 ms
//   "interval 53" setInterval(53)        "on" / "off"  setEnabled(true / false)
//   "begin"       the due timeout is handled from now on; "end" the handler returns
//   "next 63"     the next deadline is at 63 ms ("next none": nothing due)
//   "last 53"     the deadline of the timeout handled last is at 53 ms
void TestStepTimer::schedule_data() {
    QTest::addColumn<QStringList>("script");
    QTest::newRow("fresh start counts from now")
        << QStringList{"t 10", "interval 53", "next none", "on", "next 63"};
    QTest::newRow("handler disables, sets the interval, enables: from the deadline")
        << QStringList{"t 0",     "interval 53", "on",         "t 53.4", "begin",  "t 54",
                       "off",     "interval 40", "on",         "next none", "t 56", "end",
                       "next 93", "last 53"};
    QTest::newRow("handler enables a running timer: from the deadline")
        << QStringList{"t 0",  "interval 10", "on", "t 10.5", "begin", "interval 30",
                       "on",   "t 12",        "end", "next 40"};
    QTest::newRow("handler only sets the interval: from the deadline")
        << QStringList{"t 0", "interval 10", "on", "t 10.9", "begin", "interval 7", "t 11", "end",
                       "next 17", "t 17.2", "begin", "t 17.3", "end", "next 24"};
    QTest::newRow("late by less than an interval: due at once, the grid kept")
        << QStringList{"t 0",     "interval 10", "on", "t 10", "begin", "t 25", "end", "next 20",
                       "t 25.1", "begin",       "t 26", "end", "next 30"};
    QTest::newRow("late by more than an interval: one step now, then on from it")
        << QStringList{"t 0",  "interval 10", "on",    "t 10", "begin",  "t 41",   "end",
                       "next 41", "t 41.2", "begin", "t 42", "end",    "next 51"};
    QTest::newRow("stopped in the handler stays stopped; a later start is fresh")
        << QStringList{"t 0",      "interval 10", "on", "t 10", "begin", "off", "t 11", "end",
                       "next none", "t 100",       "on", "next 110"};
    QTest::newRow("enabling a running timer changes nothing")
        << QStringList{"t 0", "interval 10", "on", "t 5", "on", "next 10"};
    QTest::newRow("stop then start outside the handler is fresh")
        << QStringList{"t 0",  "interval 10", "on",  "t 10", "begin",     "t 11",
                       "end",  "next 20",     "t 12", "off", "next none", "t 13", "on", "next 23"};
    QTest::newRow("a new interval re-times the wait under way")
        << QStringList{"t 0", "interval 50", "on", "t 20", "interval 30", "next 30",
                       "t 25", "interval 15", "next 15"};
    QTest::newRow("a new interval long past is one step now")
        << QStringList{"t 0", "interval 50", "on", "t 40", "interval 10", "next 40"};
    QTest::newRow("interval 0 schedules nothing until it changes")
        << QStringList{"t 0", "interval 0", "on", "next none", "t 7", "interval 20", "next 27"};
}

void TestStepTimer::schedule() {
    QFETCH(QStringList, script);
    StepSchedule s;
    StepClock::time_point now{};
    for (const QString& line : script) {
        const QStringList w = line.split(QLatin1Char(' '));
        const QString& op = w.first();
        if (op == QLatin1String("t")) {
            now = at(w.at(1).toDouble());
        } else if (op == QLatin1String("interval")) {
            s.setInterval(w.at(1).toInt(), now);
        } else if (op == QLatin1String("on") || op == QLatin1String("off")) {
            s.setEnabled(op == QLatin1String("on"), now);
        } else if (op == QLatin1String("begin")) {
            QVERIFY2(s.next() && *s.next() <= now, qPrintable(line));
            s.beginTimeout();
        } else if (op == QLatin1String("end")) {
            s.endTimeout(now);
        } else if (op == QLatin1String("next")) {
            QCOMPARE(describe(s.next()), w.at(1));
        } else if (op == QLatin1String("last")) {
            QCOMPARE(describe(s.lastDeadline()), w.at(1));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + line));
        }
    }
}

// The player's own pattern on the real timer, against a clock that moves a tenth of a
// millisecond each time it is read: whatever the machine does meanwhile, step k falls exactly
// on the first deadline plus the intervals before it, and no timeout starts inside another
// even though every handler pumps events.
void TestStepTimer::playerPatterns_data() {
    QTest::addColumn<QString>("pattern");
    QTest::newRow("disable, interval, enable") << "off-on";
    QTest::newRow("interval, enable") << "on";
    QTest::newRow("interval only") << "interval";
}

void TestStepTimer::playerPatterns() {
    QFETCH(QString, pattern);
    auto fake = std::make_shared<StepClock::time_point>(at(1000));
    StepTimer timer([fake] { return *fake += std::chrono::microseconds(100); });
    const QList<int> waits{3, 1, 2, 4, 3, 1};
    QList<double> deadlines;
    int depth = 0, deepest = 0;
    connect(&timer, &StepTimer::timeout, this, [&] {
        deepest = std::max(deepest, ++depth);
        if (pattern == QLatin1String("off-on")) timer.setEnabled(false);
        QCoreApplication::processEvents();
        deadlines << msOf(*timer.lastDeadline());
        if (deadlines.size() == waits.size()) {
            timer.setEnabled(false);
        } else {
            timer.setInterval(waits.at(deadlines.size()));
            if (pattern != QLatin1String("interval")) timer.setEnabled(true);
        }
        --depth;
    });
    timer.setInterval(waits.first());
    const double started = msOf(*fake);
    timer.start();
    QTRY_COMPARE_WITH_TIMEOUT(deadlines.size(), waits.size(), 10000);

    double expected = started;
    for (int k = 0; k < waits.size(); ++k) {
        expected += waits.at(k);
        // The start read the clock once more after `started`: one tenth of a millisecond.
        QCOMPARE(qRound((deadlines.at(k) - expected) * 10), 1);
    }
    QCOMPARE(deepest, 1);
    QVERIFY(!timer.isEnabled());
    QVERIFY(!timer.nextDeadline());
}

QTEST_GUILESS_MAIN(TestStepTimer)
#include "tst_step_timer.moc"
