// Outside MIDI sources playing the main window through the real back-ends. JACK: a private
// server (dummy back-end) and an outside JACK client of the tests' own that sends what each test
// tells it, both started here and stopped by their process ids. ALSA: a sequencer port of
// another client, where the machine has a sequencer. What leaves the program is read from the
// recording device.
#include <algorithm>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QtTest>
#include <RtMidi.h>
#include <csignal>

#include "app/midi_keyboard.h"
#include "form1_fixture.h"
#include "midi/midiin.h"
#include "platform/midi/input_backends.h"
#include "platform/midi/input_service.h"
#include "testing/jack_test_server.h"
#include "ui/key_widget.h"

using platform::MidiInputService;

namespace {
// An outside JACK MIDI client: "send 90 3C 64" a line.
class Sender {
public:
    bool start(const QString& name, bool physical) {
        QStringList args{name};
        if (physical) args << QStringLiteral("--physical");
        process_.start(QStringLiteral(JACK_SENDER), args);
        if (!process_.waitForStarted(5000)) return false;
        return readLine(5000) == "ready";
    }
    bool send(const QByteArray& hex) {
        process_.write("send " + hex + "\n");
        return readLine(5000) == "ok";
    }
    // N notes `spacingMs` apart, placed at their frames: the times of the note-ons, and which of
    // them the sender itself handed over late (its period came late on a busy machine).
    struct Run {
        std::vector<std::int64_t> at;
        std::vector<std::size_t> late;
    };
    Run run(int count, int spacingMs, int note) {
        process_.write(QStringLiteral("run %1 %2 %3\n").arg(count).arg(spacingMs).arg(note).toLatin1());
        Run r;
        for (QByteArray line = readLine(5000); line != "ok" && !line.isEmpty(); line = readLine(5000)) {
            if (line.startsWith("at ")) r.at.push_back(line.mid(3).toLongLong());
            if (line.startsWith("late ")) r.late.push_back(line.mid(5).toULongLong());
        }
        return r;
    }
    void kill() {
        if (process_.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(3000);
    }
    ~Sender() { kill(); }

private:
    QByteArray readLine(int ms) {
        QElapsedTimer t;
        t.start();
        while (!process_.canReadLine() && t.elapsed() < ms) process_.waitForReadyRead(50);
        return process_.readLine().trimmed();
    }
    QProcess process_;
};
}  // namespace

class TestMidiPortsIn : public QObject {
    Q_OBJECT
    testing::PrivateJackServer server_{QStringLiteral("muyechan-midi-in")};

private slots:
    void initTestCase() {
        if (!testing::PrivateJackServer::installed()) QSKIP("jackd is not installed (Debian package jackd2)");
        QString why;
        QVERIFY2(server_.start(256, &why), qPrintable(why));
    }
    void cleanupTestCase() { server_.stop(); }
    // A program's ALSA sequencer port, chosen by name, plays; its leaving lets go.
    void alsaSequencerPortPlays() {
        if (!QFile::exists(QStringLiteral("/dev/snd/seq")))
            QSKIP("no ALSA sequencer here (/dev/snd/seq is missing: the snd-seq module is not loaded)");
        Form1Fixture f;
        QTRY_VERIFY(MidiOutHandle != 0);
        auto keyboard = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "alsa-test-keyboard");
        keyboard->openVirtualPort("out");
        f.form->midiKeyboard->start({platform::makeAlsaMidiInput()}, {false, {QStringLiteral("alsa-test-keyboard")}});
        QTRY_VERIFY_WITH_TIMEOUT(!MidiInputService::instance().connected().isEmpty(), 2000);
        f.midi.mapper->clear();
        const std::vector<unsigned char> on{0x90, 60, 100}, pedal{0xB0, 64, 127};
        keyboard->sendMessage(&on);
        keyboard->sendMessage(&pedal);
        QTRY_COMPARE(f.midi.mapper->hex(), (QStringList{"90 3C 64", "B0 40 7F"}));
        QVERIFY(f.midi.mapper->messages().front().stamp.scheduled);
        keyboard.reset();  // the port goes away
        QTRY_COMPARE_WITH_TIMEOUT(f.midi.mapper->hex().mid(2), (QStringList{"80 3C 00", "B0 40 00"}), 1000);
        f.form->midiKeyboard->stop();
    }

    void init() { QSettings(QStringLiteral("muyechan"), QStringLiteral("muyechan")).remove(QStringLiteral("midi")); }

    // The program listens to the sequencer by name; C4 and E4 in turn are played, lit and written,
    // and the sequencer killed mid-chord leaves nothing sounding.
    void sequencerPlaysLightsAndWrites() {
        Form1Fixture f;
        QTRY_VERIFY(MidiOutHandle != 0);
        f.form->midiKeyboard->start({platform::makeJackMidiInput()}, {false, {QStringLiteral("sequencer")}});
        QTest::mouseClick(f.form->键盘, Qt::LeftButton);
        QVERIFY(f.form->st.KeyboardMode);
        f.midi.mapper->clear();

        Sender sequencer;  // started after the program: found by the watching
        QVERIFY(sequencer.start(QStringLiteral("sequencer"), false));
        QTRY_VERIFY_WITH_TIMEOUT(MidiInputService::instance().connected().contains(QStringLiteral("sequencer:out")), 2000);

        QVERIFY(sequencer.send("90 3C 64"));
        QTRY_VERIFY(f.form->Picture1[24]->isLit());
        QVERIFY(sequencer.send("80 3C 00"));
        QTRY_VERIFY(!f.form->Picture1[24]->isLit());
        QVERIFY(sequencer.send("90 40 50"));
        QTRY_VERIFY(f.form->Picture1[28]->isLit());
        QVERIFY(sequencer.send("80 40 00"));
        QTRY_COMPARE(f.midi.mapper->hex(), (QStringList{"90 3C 64", "80 3C 00", "90 40 50", "80 40 00"}));
        QTRY_VERIFY(f.form->st.TakeText.contains(QLatin1Char('F')));
        QString heads;
        for (QChar c : f.form->st.TakeText) {
            if (!c.isDigit()) heads += c;
        }
        QCOMPARE(heads, QStringLiteral("QSF"));

        // Stamped with the frame they were played at: in step with the monotonic clock.
        const auto messages = f.midi.mapper->messages();
        for (const auto& m : messages) {
            QVERIFY(m.stamp.scheduled);
            const auto arrived = m.time.time_since_epoch().count();
            QVERIFY2(std::abs(arrived - m.stamp.ns) < 20'000'000, qPrintable(QString::number(arrived - m.stamp.ns)));
        }

        // A fast run keeps its rhythm: each note is stamped with its own frame, not its period's.
        f.midi.mapper->clear();
        const auto played = sequencer.run(16, 60, 72);
        QCOMPARE(played.at.size(), std::size_t(16));
        QTRY_COMPARE_WITH_TIMEOUT(f.midi.mapper->hex().size(), 32, 5000);
        std::vector<std::int64_t> stamped;
        for (const auto& m : f.midi.mapper->messages()) {
            if ((m.bytes[0] & 0xF0) == 0x90) stamped.push_back(m.stamp.ns);
        }
        QCOMPARE(stamped.size(), std::size_t(16));
        // A note the sender put out late arrives late through no fault of ours: its spacings are
        // left out, and most of the run must remain.
        const auto late = [&](std::size_t i) { return std::find(played.late.begin(), played.late.end(), i) != played.late.end(); };
        int compared = 0;
        for (std::size_t i = 1; i < stamped.size(); ++i) {
            if (late(i) || late(i - 1)) continue;
            ++compared;
            const double spacing = double(stamped[i] - stamped[i - 1]) / 1e6;
            QVERIFY2(std::fabs(spacing - 60.0) < 1.0, qPrintable(QStringLiteral("note %1: %2 ms after the one before").arg(i).arg(spacing)));
        }
        if (!played.late.empty()) qInfo("%d of 16 notes went out late from the sender; their spacings left out", int(played.late.size()));
        QVERIFY2(compared >= 8, "the sender missed the frames of most of the run");

        f.midi.mapper->clear();
        QVERIFY(sequencer.send("B0 40 7F"));
        QVERIFY(sequencer.send("90 3C 64"));
        QVERIFY(sequencer.send("90 40 64"));
        QVERIFY(sequencer.send("90 43 64"));
        QTRY_COMPARE(f.midi.mapper->hex().size(), 4);
        f.midi.mapper->clear();
        QElapsedTimer killed;
        killed.start();
        sequencer.kill();
        QTRY_COMPARE_WITH_TIMEOUT(f.midi.mapper->hex().size(), 4, 2000);
        qInfo("let go %lld ms after the sequencer was killed", static_cast<long long>(killed.elapsed()));
        QCOMPARE(f.midi.mapper->hex(), (QStringList{"80 3C 00", "80 40 00", "80 43 00", "B0 40 00"}));
        QVERIFY(platform::MidiOutputService::instance().soundingNotes(MidiOutHandle)[0].none());
        f.form->midiKeyboard->stop();
    }

    // By default every hardware source is heard, one plugged in later too; a program is not.
    void everyDeviceByDefault() {
        Form1Fixture f;
        QTRY_VERIFY(MidiOutHandle != 0);
        f.form->midiKeyboard->start({platform::makeJackMidiInput()}, {});
        Sender program, keyboard;
        QVERIFY(program.start(QStringLiteral("program"), false));
        QVERIFY(keyboard.start(QStringLiteral("keyboard"), true));
        QTRY_VERIFY_WITH_TIMEOUT(MidiInputService::instance().connected() == QStringList{"keyboard:out"}, 2000);
        MidiInputService::instance().waitForWatch();
        QCOMPARE(MidiInputService::instance().connected(), QStringList{"keyboard:out"});
        f.form->midiKeyboard->stop();
    }
};

QTEST_MAIN(TestMidiPortsIn)
#include "tst_midi_ports_in.moc"
