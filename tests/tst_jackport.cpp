// The device list and the messages against a real JACK server (dummy backend) and a real
// JACK MIDI receiver, both started here and stopped by their process ids.
#include <QComboBox>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <RtMidi.h>
#include <csignal>

#include "midi_fixture.h"
#include "platform/midi/rtmidi_ports.h"
#include "testing/jack_test_server.h"

class TestJackPort : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void listsAndPlaysTheReceiver();

private:
    testing::PrivateJackServer server_;
    QProcess receiver_;
};

namespace {
void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(3000)) {
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        p.waitForFinished(1000);
    }
}
}  // namespace

void TestJackPort::initTestCase() {
    if (!testing::PrivateJackServer::installed()) QSKIP("jackd is not installed (Debian package jackd2)");
    QString why;
    QVERIFY2(server_.start(256, &why), qPrintable(why));
    receiver_.start(QStringLiteral(JACK_RECEIVER), {QStringLiteral("receiver")});
    QVERIFY(receiver_.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(receiver_.canReadLine(), 5000);
    QCOMPARE(receiver_.readLine().trimmed(), QByteArray("ready"));
}

void TestJackPort::cleanupTestCase() {
    CloseMidiDevice();
    stop(receiver_);
    server_.stop();
}

void TestJackPort::listsAndPlaysTheReceiver() {
    MidiFixture f(false);
    platform::MidiOutputService::instance().configure(
        f.mapper, {std::make_shared<platform::RtMidiPortProvider>(RtMidi::UNIX_JACK)});
    QComboBox list;
    QVERIFY(ListMidiDevices(&list));
    QCOMPARE(list.itemData(0).toInt(), -1);
    const int index = list.findText(QStringLiteral("receiver:in"));
    QVERIFY2(index > 0, qPrintable(QStringLiteral("ports: %1").arg(list.count())));
    QVERIFY(OpenMidiDevice(static_cast<std::int16_t>(list.itemData(index).toInt())));
    ProgramChange(0, 0, 5);
    NoteOn(0, 60, 95);
    NoteOff(0, 60);
    QStringList received;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (receiver_.canReadLine()) received << QString::fromLatin1(receiver_.readLine().trimmed());
            return received.size() >= 4;
        }(),
        5000);
    QCOMPARE(received, (QStringList{"B0 00 00", "C0 05", "90 3C 5F", "80 3C 00"}));
    QVERIFY(f.errors.isEmpty());
    CloseMidiDevice();
}

QTEST_MAIN(TestJackPort)
#include "tst_jackport.moc"
