// The command line: what it accepts, what it refuses (exit code 2 and a message), and the output
// port chosen by name at start.
#include <QComboBox>

#include "app/command_line.h"
#include "app/sound_settings.h"
#include "form1_fixture.h"

// Registers the enum with Qt's meta-type system so that audioChoice_data() can use it as a column
// type and audioChoice() can fetch it back.
Q_DECLARE_METATYPE(app::AudioChoice)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this slot with parse() by the _data suffix: it fills the table, then parse()
    // runs once per row. Renaming one without the other breaks the pair.
    void parse_data();
    void parse();
    void audioChoice_data();
    void audioChoice();
    void outputChosenByName();
    void fileCommandsThatCannotBeDone();
};

void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");  // -1: the program starts
    QTest::addColumn<QString>("said");  // a piece of what is printed
    QTest::newRow("nothing") << QStringList{} << -1 << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--midi-out";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << "--soundfont";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "4.";
    // These options take values, so "offscreen" and "fusion" must not be refused as stray words,
    // as the next rows refuse unknown input.
    QTest::newRow("Qt's own options pass") << QStringList{"-platform", "offscreen", "-style", "fusion"} << -1 << "";
    QTest::newRow("unknown option") << QStringList{"--loud"} << 2 << "不认识的选项“--loud”";
    QTest::newRow("a stray word") << QStringList{"记录1.txt"} << 2 << "不认识的参数“记录1.txt”";
    QTest::newRow("missing SoundFont") << QStringList{"--soundfont", "/no/such.sf2"} << 2 << "/no/such.sf2";
    // "/" exists, so a check for existence alone would let this row through.
    QTest::newRow("a folder as SoundFont") << QStringList{"--soundfont", "/"} << 2 << "找不到 SoundFont";
    QTest::newRow("unknown output") << QStringList{"--audio", "oss"} << 2 << "“oss”";
    QTest::newRow("output without a value") << QStringList{"--audio"} << 2 << "缺少";
    // A lone space counts as empty.
    QTest::newRow("empty port name") << QStringList{"--midi-out", " "} << 2 << "--midi-out";
    // The valid first name does not excuse the empty second one.
    QTest::newRow("empty input name") << QStringList{"--midi-in", "seq", "--midi-in", ""} << 2 << "--midi-in";
    QTest::newRow("all that starts")
        << QStringList{"--audio", "JACK", "--midi-out", "synth", "--midi-in", "Keystation", "--midi-in", " seq ",
                       "--portable"}
        << -1 << "";
}

void TestCommandLine::parse() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    // The program name goes first, as in argv, so the row's own arguments start at index 1.
    const app::CommandLine c = app::parseCommandLine(QStringList{"muyechan"} + args);
    // An unset exit code becomes -1, which lets one int column cover both starting and exiting.
    QCOMPARE(c.exitCode.value_or(-1), exitCode);
    // An empty string is contained in any text, so rows with "" leave the output unchecked.
    QVERIFY2(c.output.contains(said), qPrintable(c.output));
    // Only the last row passes --portable; adding it to another row would subject that row to
    // these expectations too.
    if (args.contains(QLatin1String("--portable"))) {
        QCOMPARE(c.audio, app::AudioChoice::Jack);
        QCOMPARE(c.midiOut, QStringLiteral("synth"));
        QCOMPARE(c.midiIn, (QStringList{"Keystation", "seq"}));
        QVERIFY(c.portable);
    }
}

void TestCommandLine::audioChoice_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<app::AudioChoice>("choice");
    QTest::newRow("pipewire") << "pipewire" << app::AudioChoice::PipeWire;
    QTest::newRow("any letter case") << "PipeWire" << app::AudioChoice::PipeWire;
    QTest::newRow("pulse") << "pulse" << app::AudioChoice::Pulse;
    QTest::newRow("alsa") << "alsa" << app::AudioChoice::Alsa;
    QTest::newRow("null") << "null" << app::AudioChoice::Null;
}

void TestCommandLine::audioChoice() {
    QFETCH(QString, name);
    QFETCH(app::AudioChoice, choice);
    const app::CommandLine c = app::parseCommandLine({QStringLiteral("muyechan"), QStringLiteral("--audio"), name});
    QVERIFY2(!c.exitCode, qPrintable(c.output));
    QCOMPARE(c.audio, choice);
}

void TestCommandLine::outputChosenByName() {
    Form1Fixture f;
    QCOMPARE(f.form->ComDevies->currentIndex(), 0);
    QVERIFY(!f.form->settings->chooseDeviceNamed(QStringLiteral("no such port")));
    QCOMPARE(f.form->ComDevies->currentIndex(), 0);
    // Part of the name in another letter case is enough: "端口 b" selects "外部端口 B".
    QVERIFY(f.form->settings->chooseDeviceNamed(QStringLiteral("端口 b")));
    QCOMPARE(f.form->ComDevies->currentText(), QStringLiteral("外部端口 B"));
    // Choosing by name must also open the port, not just move the combo box.
    QVERIFY(f.form->st.PortOpen);
    QVERIFY(f.midi.port1->isOpen());
}

// A score too long to play is refused as bad input (2); a file that cannot be written ends with 1;
// either way nothing is left at the name asked for.
void TestCommandLine::fileCommandsThatCannotBeDone() {
    QTemporaryDir dir;
    const QString longScore = dir.filePath(QStringLiteral("长.txt"));
    {
        QFile f(longScore);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 1 + 20000 × 2 + 1 = 40002 characters without the line ending, the length the message
        // must quote.
        f.write("Q" + QByteArray("S1").repeated(20000) + "Q\r\n");
    }
    const QString out = dir.filePath(QStringLiteral("长.mid"));
    const app::CommandLine tooLong = app::parseCommandLine({QStringLiteral("muyechan"), QStringLiteral("--export-midi"), longScore, out});
    QCOMPARE(tooLong.exitCode, std::optional<int>(2));
    QVERIFY2(tooLong.output.contains(QStringLiteral("40002")), qPrintable(tooLong.output));
    QVERIFY(!QFileInfo::exists(out));

    const QString score = dir.filePath(QStringLiteral("短.txt"));
    {
        QFile f(score);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A valid short score, so the failure below can only come from the output path.
        f.write("QS4D4Q\r\n");
    }
    // The parent folder is never created, so the file cannot be opened for writing.
    const QString nowhere = dir.filePath(QStringLiteral("没有这个文件夹/短.mid"));
    const app::CommandLine unwritable = app::parseCommandLine({QStringLiteral("muyechan"), QStringLiteral("--export-midi"), score, nowhere});
    QCOMPARE(unwritable.exitCode, std::optional<int>(1));
    QVERIFY2(unwritable.output.contains(nowhere), qPrintable(unwritable.output));
}

QTEST_MAIN(TestCommandLine)
#include "tst_command_line.moc"
