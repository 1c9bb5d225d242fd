// The score commands through the window: automatic performance mode, records clicked in the
// list, pause and resume at the cursor, saving; checked on the device and on disk.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include "ui/paths.h"
#include "ui/file_list_box.h"
#include "ui/score_text_box.h"
#include "form1_fixture.h"
#include "score/notation.h"
#include "score/step_timer.h"

class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void playsARecordFromTheList();
    void recordsOfEveryKind_data();
    void recordsOfEveryKind();
    void pauseAndResumeAtTheCursor();
    void saveNaming_data();
    void saveNaming();
    void saveFailureKeepsTheText();
    void stopWhilePlaying();
    void recordsThatCannotBePlayed_data();
    void recordsThatCannotBePlayed();
};

namespace {
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
void click(Form1Fixture& f, QWidget* w) {
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(w));
}
QStringList notesOn(const QStringList& hex) {
    QStringList out;
    for (const QString& m : hex) {
        if (m.startsWith(QLatin1String("90"))) out << m;
    }
    return out;
}
}  // namespace

void TestCommands::playsARecordFromTheList() {
    Form1Fixture f;
    writeFile(ui::paths::recordFolder() + QStringLiteral("/记录1.txt"), "QS1D1F1Q1Q1Q1Q\r\n");
    click(f, f.form->Command2);
    QVERIFY(f.form->st.AutoPlayMode);
    QCOMPARE(f.form->Command2->text(), QStringLiteral("停止演奏"));
    QVERIFY(f.form->File1->isVisible() && !f.form->Label1->isVisible());
    QVERIFY(!f.form->键盘->isEnabled() && !f.form->帮助->isEnabled() && !f.form->XSYP->isEnabled());
    f.midi.mapper->clear();
    f.clickEntry(QStringLiteral("记录1.txt"));
    QVERIFY(f.form->Text3->isVisible() && !f.form->File1->isVisible());
    QCOMPARE(f.form->Text3->text(), QStringLiteral("QS1D1F1Q1Q1Q1Q"));
    QVERIFY(f.form->Command3->isEnabled() && !f.form->Command4->isEnabled());
    // It plays to its end on the play timer, then the window is idle again.
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->st.AutoPlayMode, 5000);
    QCOMPARE(notesOn(f.midi.mapper->hex()), (QStringList{"90 3C 5F", "90 3E 5F", "90 40 5F"}));
    QCOMPARE(f.form->Command2->text(), QStringLiteral("自动演奏"));
    QVERIFY(f.form->Command4->isEnabled());
}

void TestCommands::recordsOfEveryKind_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");  // what Text3 shows after the click, or "" if not played
    QTest::addColumn<bool>("kept");      // the file is still there
    QTest::addColumn<QString>("message");
    QTest::newRow("15 bytes: too small") << QByteArray("QS1D1F1G1H1J1\r\n") << QString() << false
                                         << QStringLiteral("特别提示|记录文件太小，系统将自动删除以节省空间！");
    QTest::newRow("16 bytes: played") << QByteArray("QS1D1F1G1H1J1Q\r\n") << QStringLiteral("QS1D1F1G1H1J1Q") << true << QString();
    QTest::newRow("several lines joined") << QByteArray("QS1D1\r\nF1G1\rH1\nJ1Q\r\n")
                                          << QStringLiteral("QS1D1F1G1H1\r\nJ1Q") << true << QString();
    QTest::newRow("GBK from Windows") << QByteArray("QS1D1\xD0\xA1\xD0\xC7\xD0\xC7" "F1G1Q\r\n")
                                      << QStringLiteral("QS1D1小星星F1G1Q") << true << QString();
    QTest::newRow("binary") << QByteArray("QS1\0\0\0\x01\x02\x03\x04\x05\x06\x07\x08\x09", 16)
                            << QString() << true << QStringLiteral("?");
}

void TestCommands::recordsOfEveryKind() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(bool, kept);
    QFETCH(QString, message);
    Form1Fixture f;
    const QString path = ui::paths::recordFolder() + QStringLiteral("/记录1.txt");
    writeFile(path, bytes);
    click(f, f.form->Command2);
    f.clickEntry(QStringLiteral("记录1.txt"));
    QCOMPARE(QFile::exists(path), kept);
    if (!shown.isEmpty()) {
        QCOMPARE(f.form->Text3->text(), shown);
        QVERIFY(f.messages.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);  // loading never changes the file
        return;
    }
    QCOMPARE(f.messages.size(), 1);
    if (message != QLatin1String("?")) {
        QCOMPARE(f.messages.first(), message);
        // A rejected record returns the window to idle.
        QVERIFY(!f.form->st.AutoPlayMode && !f.form->File1->isVisible());
        QCOMPARE(f.form->Command2->text(), QStringLiteral("自动演奏"));
        QVERIFY(f.form->键盘->isEnabled() && f.form->帮助->isEnabled() && f.form->XSYP->isEnabled());
    }
    QVERIFY(!f.form->Timer3->isEnabled());
}

void TestCommands::pauseAndResumeAtTheCursor() {
    Form1Fixture f;
    click(f, f.form->Command2);
    f.form->st.TakeText = QStringLiteral("S8D8F8G8Q");
    f.form->Text3->setText(f.form->st.TakeText);
    f.form->Text3->show();
    f.form->Command3->setEnabled(true);
    f.form->st.PlayPos = 1;
    f.form->YSCX();  // S
    f.form->YSCX();  // D: highlighted, PlayPos now at F
    click(f, f.form->Command3);
    QVERIFY(f.form->st.PlayPaused);
    QCOMPARE(f.form->Command3->text(), QStringLiteral("从光标处演奏"));
    QVERIFY(f.form->Command4->isEnabled());
    QVERIFY(!f.form->Timer3->isEnabled());
    // Straight after a pause: one character before the highlighted head — the "8" after S,
    // an other head that strikes D again.
    f.midi.mapper->clear();
    click(f, f.form->Command3);
    QCOMPARE(f.form->st.PlayPos, std::int16_t(3));
    QCOMPARE(notesOn(f.midi.mapper->hex()), QStringList{"90 3E 5F"});
    QCOMPARE(f.form->Command3->text(), QStringLiteral("暂停演奏"));
    QVERIFY(!f.form->Command4->isEnabled());
    // Paused again, the user edits the text and puts the caret at the start: it plays from the
    // first character, with the edit.
    click(f, f.form->Command3);
    f.form->Text3->setText(QStringLiteral("Z8D8Q"));
    QTextCursor c = f.form->Text3->textCursor();
    c.setPosition(0);
    f.form->Text3->setTextCursor(c);
    f.midi.mapper->clear();
    click(f, f.form->Command3);
    QCOMPARE(notesOn(f.midi.mapper->hex()), QStringList{"90 48 5F"});
    QCOMPARE(f.form->st.TakeText, QStringLiteral("Z8D8Q"));
    click(f, f.form->Command2);  // stop
}

void TestCommands::saveNaming_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty folder") << QStringList{} << QStringLiteral("记录1.txt");
    QTest::newRow("no folder yet") << QStringList{"-"} << QStringLiteral("记录1.txt");
    QTest::newRow("three of any name") << QStringList{"a.txt", "b.txt", "记录9.txt"} << QStringLiteral("记录4.txt");
    QTest::newRow("a gap never overwrites") << QStringList{"记录1.txt", "记录3.txt"} << QStringLiteral("记录4.txt");
}

void TestCommands::saveNaming() {
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    Form1Fixture f;
    if (existing != QStringList{"-"}) {
        QDir().mkpath(ui::paths::recordFolder());
        for (const QString& name : existing) writeFile(ui::paths::recordFolder() + '/' + name, "QS8D8F8G8H8J8Q\r\n");
    } else {
        QDir(ui::paths::recordFolder()).removeRecursively();
    }
    const QDateTime before = QDateTime::currentDateTime();
    // A take from the keyboard, paused and saved.
    click(f, f.form->键盘);
    QTest::keyClick(f.window(), Qt::Key_S);
    QTest::keyClick(f.window(), Qt::Key_D);
    click(f, f.form->Command3);
    QVERIFY(f.form->Command4->isEnabled());
    const QString shown = f.form->Text3->text();
    click(f, f.form->Command4);
    QVERIFY(f.messages.isEmpty());
    QFile saved(ui::paths::recordFolder() + '/' + expected);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), (shown + QStringLiteral("\r\n")).toUtf8());
    QCOMPARE(f.form->st.TakeText, shown + QLatin1Char('Q'));
    QVERIFY(!f.form->Command4->isEnabled() && !f.form->File1->isVisible());
    for (const QString& name : existing) {
        if (name == QLatin1String("-")) continue;
        QFile old(ui::paths::recordFolder() + '/' + name);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("QS8D8F8G8H8J8Q\r\n"));
    }
}

void TestCommands::saveFailureKeepsTheText() {
    Form1Fixture f;
    // The record folder's name is taken by a plain file: nothing can be written there.
    QDir(ui::paths::recordFolder()).removeRecursively();
    writeFile(ui::paths::recordFolder(), "not a folder");
    click(f, f.form->帮助);
    f.form->Command4->setEnabled(true);
    click(f, f.form->Command4);
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.form->Command4->isEnabled());
    QVERIFY(f.form->Text3->text().startsWith(QStringLiteral("    这是一款")));
}

void TestCommands::stopWhilePlaying() {
    Form1Fixture f;
    writeFile(ui::paths::recordFolder() + QStringLiteral("/记录1.txt"), "QS9D9F9G9H9J9Q\r\n");
    click(f, f.form->Command2);
    f.clickEntry(QStringLiteral("记录1.txt"));
    QVERIFY(f.form->Timer3->isEnabled());
    f.midi.mapper->clear();
    click(f, f.form->Command2);
    QVERIFY(!f.form->Timer3->isEnabled());
    QCOMPARE(f.midi.mapper->hex().size(), 65);  // all keys silenced
    QVERIFY(!f.form->Text3->isVisible() && !f.form->File1->isVisible());
    QVERIFY(!f.form->Command3->isEnabled() && !f.form->Command4->isEnabled());
    QVERIFY(f.form->Label1->isVisible());
    QTest::qWait(200);
    QVERIFY(notesOn(f.midi.mapper->hex()).isEmpty());  // nothing after the stop
}

// A record gone between the list and the click, one longer than a score can be, and a paused
// score edited past that length: each is told, nothing plays, and the window stays usable.
void TestCommands::recordsThatCannotBePlayed_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");  // a part of what is told
    QTest::newRow("gone after the list showed it") << "gone" << "记录1.txt";
    QTest::newRow("too long to play") << "long" << QString::number(score::kMaxScoreLength);
    QTest::newRow("edited too long while paused") << "edited" << QString::number(score::kMaxScoreLength);
}

void TestCommands::recordsThatCannotBePlayed() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    Form1Fixture f;
    const QString path = ui::paths::recordFolder() + QStringLiteral("/记录1.txt");
    const QByteArray tooLong = "Q" + QByteArray("S1").repeated(score::kMaxScoreLength) + "Q\r\n";
    writeFile(path, fault == QLatin1String("long") ? tooLong : QByteArray("QS8D8F8G8Q1Q1Q\r\n"));
    click(f, f.form->Command2);
    if (fault == QLatin1String("gone")) QVERIFY(QFile::remove(path));
    f.midi.mapper->clear();
    f.clickEntry(QStringLiteral("记录1.txt"));
    if (fault == QLatin1String("edited")) {
        QVERIFY(f.form->Timer3->isEnabled());
        click(f, f.form->Command3);  // 暂停演奏
        QVERIFY(f.form->st.PlayPaused);
        f.form->Text3->setText(QString::fromLatin1(tooLong).trimmed());
        click(f, f.form->Command3);  // 从光标处演奏
        QVERIFY(f.form->st.PlayPaused);  // still paused: the text can be shortened and tried again
    } else {
        QVERIFY(!f.form->Timer3->isEnabled());
        QVERIFY(notesOn(f.midi.mapper->hex()).isEmpty());
    }
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages.first().contains(message), qPrintable(f.messages.first()));
    QVERIFY(!f.form->Timer3->isEnabled());
    // The stop button still takes the window back to idle.
    click(f, f.form->Command2);
    QVERIFY(!f.form->st.AutoPlayMode);
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
