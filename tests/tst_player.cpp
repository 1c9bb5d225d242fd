// The score player step by step: what each head sends and how long it waits.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "ui/file_list_box.h"
#include "ui/list_click.h"
#include "ui/paths.h"
#include "ui/score_text_box.h"
#include "form1_fixture.h"
#include "app/score_player.h"
#include "app/score_commands.h"
#include "score/step_timer.h"

class TestPlayer : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void endOfPerformance();
    void stopInTheEventPumpSkipsTheStep();
    void hiddenScoreWindowAndLongTexts();
    void firstStepIsPlacedLikeTheRest_data();
    void firstStepIsPlacedLikeTheRest();
};

namespace {
// Runs a performance to its end without waiting, one line per step: the note struck (or "r"
// for a rest, "i<n>" for an instrument, "-" for nothing), "@" and the wait armed after it.
QStringList perform(Form1Fixture& f, const QString& text, int speedIndex) {
    ui::setListIndex(f.form->SD, speedIndex);
    f.form->st.TakeText = text;
    f.form->st.PlayPos = 1;
    QStringList steps;
    for (int guard = 0; guard < 100; ++guard) {
        f.midi.mapper->clear();
        f.form->YSCX();
        QString what = QStringLiteral("-");
        for (const QString& m : f.midi.mapper->hex()) {
            if (m.startsWith(QLatin1String("90"))) what = QString::number(m.mid(3, 2).toInt(nullptr, 16));
            else if (m.startsWith(QLatin1String("C0"))) what = QStringLiteral("i") + QString::number(m.mid(3, 2).toInt(nullptr, 16));
            else if (m.startsWith(QLatin1String("80")) && what == QLatin1String("-")) what = QStringLiteral("r");
        }
        if (!f.form->Timer3->isEnabled()) {
            steps << what + QStringLiteral("@end");
            break;
        }
        steps << what + QLatin1Char('@') + QString::number(f.form->Timer3->interval());
    }
    return steps;
}
}  // namespace

void TestPlayer::steps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QStringList>("expected");
    // Speed index 0: 125 ms a tick; index 12: 53 ms.
    QTest::newRow("S8DFGHJKQ at 125") << "S8DFGHJKQ" << 0
        << QStringList{"60@1000", "62@1000", "64@1000", "65@1000", "67@1000", "69@1000", "71@1000", "r@end"};
    QTest::newRow("S8 at 53") << "S8Q" << 12 << QStringList{"60@424", "r@end"};
    QTest::newRow("S100: 0 repeats S") << "S100Q" << 0 << QStringList{"60@1250", "60@1250", "r@end"};
    QTest::newRow("S05") << "S2S05Q" << 0 << QStringList{"60@250", "60@250", "60@625", "r@end"};
    QTest::newRow("s8 repeats the key") << "D2s8Q" << 0 << QStringList{"62@250", "62@1000", "r@end"};
    QTest::newRow("A12S4") << "A12S4Q" << 0 << QStringList{"i12@2", "60@500", "r@end"};
    QTest::newRow("A123") << "S1A123Q" << 0 << QStringList{"60@125", "i12@2", "60@125", "r@end"};
    QTest::newRow("A0S") << "S1A0SQ" << 0 << QStringList{"60@125", "-@2", "60@125", "60@125", "r@end"};
    QTest::newRow("A5 at the end") << "S1A5" << 0 << QStringList{"60@125", "i5@2", "60@end"};
    QTest::newRow("S8 at the end") << "Q1S8" << 0 << QStringList{"r@125", "60@end"};
    QTest::newRow("Q alone") << "Q" << 6 << QStringList{"r@end"};
    QTest::newRow("W8 holds") << "S2W8DQ" << 0 << QStringList{"60@250", "-@1000", "62@1000", "r@end"};
    QTest::newRow("S0D") << "S2S0DQ" << 0 << QStringList{"60@250", "60@250", "60@250", "62@250", "r@end"};
    QTest::newRow("S53D") << "S53DQ" << 12 << QStringList{"60@2809", "62@2809", "r@end"};
    QTest::newRow("instrument beyond the list") << "S1A99Q" << 0 << QStringList{"60@125", "i99@2", "r@end"};
}

void TestPlayer::steps() {
    QFETCH(QString, text);
    QFETCH(int, speed);
    QFETCH(QStringList, expected);
    Form1Fixture f;
    QCOMPARE(perform(f, text, speed), expected);
    QVERIFY(f.midi.errors.isEmpty());
}

void TestPlayer::endOfPerformance() {
    Form1Fixture f;
    // The empty text: one step repeats the last key and ends.
    f.form->st.LastKeyCode = 68;
    QCOMPARE(perform(f, QString(), 6), QStringList{"62@end"});
    // The end silences all 65 keys and restores the idle window, leaving save and pause on.
    f.form->commands->Command2_Click();
    f.form->st.TakeText = QStringLiteral("S1");
    f.form->st.PlayPos = 0;
    f.midi.mapper->clear();
    f.form->YSCX();
    const QStringList sent = f.midi.mapper->hex();
    QCOMPARE(sent.size(), 2 + 65);
    QCOMPARE(sent.at(2), QStringLiteral("80 24 00"));
    QCOMPARE(sent.last(), QStringLiteral("80 64 00"));
    QVERIFY(!f.form->Timer3->isEnabled());
    QCOMPARE(f.form->Command2->text(), QStringLiteral("自动演奏"));
    QVERIFY(f.form->Command2->isEnabled() && f.form->键盘->isEnabled() && f.form->XSYP->isEnabled());
    QVERIFY(f.form->Command4->isEnabled());
    QVERIFY(!f.form->st.AutoPlayMode && !f.form->st.KeyboardMode && !f.form->st.HelpShown);
    QCOMPARE(f.form->st.PlayPos, std::int16_t(3));
}

void TestPlayer::stopInTheEventPumpSkipsTheStep() {
    Form1Fixture f;
    f.form->commands->Command2_Click();
    f.form->st.TakeText = QStringLiteral("S8D8F8Q");
    f.form->st.PlayPos = 1;
    f.form->YSCX();
    // The user's stop is waiting in the queue when the play timer fires.
    QMetaObject::invokeMethod(f.form->Command2, "click", Qt::QueuedConnection);
    f.midi.mapper->clear();
    f.form->player->Timer3_Timer();
    for (const QString& m : f.midi.mapper->hex()) QVERIFY2(!m.startsWith("90"), qPrintable(m));
    QVERIFY(!f.form->Timer3->isEnabled());
    QCOMPARE(f.form->st.PlayPos, std::int16_t(3));
}

void TestPlayer::hiddenScoreWindowAndLongTexts() {
    Form1Fixture f;
    f.form->Text3->hide();
    f.form->st.TakeText = QStringLiteral("S1D1Q");
    f.form->st.PlayPos = 1;
    f.form->YSCX();  // must not fail
    QCOMPARE(f.form->st.PlayPos, std::int16_t(3));
    // A text past the 16-bit positions plays up to the last one, never wrapping around.
    QString big(40000, QLatin1Char('W'));
    f.form->st.TakeText = big;
    f.form->st.PlayPos = 32766;
    f.form->YSCX();
    QCOMPARE(f.form->st.TakeLength, std::int16_t(32766));
    QVERIFY(!f.form->Timer3->isEnabled());
    QVERIFY(f.form->st.PlayPos > 0);
}

void TestPlayer::firstStepIsPlacedLikeTheRest_data() {
    QTest::addColumn<bool>("resumed");
    QTest::newRow("a record clicked in the list") << false;
    QTest::newRow("resumed after a pause") << true;
}

// The built-in synthesizer places a timed step at its deadline plus a lead. The step a click
// starts is placed too, at the click, so the wait after it is the tick like every other; sent
// at once, it sounded that lead early.
void TestPlayer::firstStepIsPlacedLikeTheRest() {
    QFETCH(bool, resumed);
    Form1Fixture f;
    QDir().mkpath(ui::paths::recordFolder());
    {
        QFile record(ui::paths::recordFolder() + QStringLiteral("/记录1.txt"));
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.write("S1D1F1G1H1J1K1S1D1F1G1H1J1K1\r\n");
    }
    auto click = [&](QWidget* w) { QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(w)); };
    auto noteOns = [&] {
        std::vector<platform::MidiStamp> on;
        for (const auto& m : f.midi.mapper->messages()) {
            if ((m.bytes.at(0) & 0xF0) == 0x90) on.push_back(m.stamp);
        }
        return on;
    };
    pick(f.form->SD, 12);  // 120 拍/分: 53 ms a tick
    click(f.form->Command2);
    f.clickEntry(QStringLiteral("记录1.txt"));
    QVERIFY(f.form->Timer3->isEnabled());
    if (resumed) {
        QTRY_VERIFY(noteOns().size() >= 2);
        click(f.form->Command3);  // 暂停演奏
        QVERIFY(!f.form->Timer3->isEnabled());
        f.midi.mapper->clear();
        click(f.form->Command3);  // 从光标处演奏
    }
    QTRY_VERIFY(noteOns().size() >= 3);
    const auto on = noteOns();
    for (const auto& stamp : on) QVERIFY(stamp.scheduled);
    const double firstWaitMs = double(on[1].ns - on[0].ns) / 1e6;
    QVERIFY2(std::abs(firstWaitMs - 53.0) < 1.0, qPrintable(QString::number(firstWaitMs)));
}

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
