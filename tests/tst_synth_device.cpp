// The built-in synthesizer as MIDI output device -1, driven through the program's MIDI port
// functions, on the null audio device.
#include <QTemporaryDir>
#include <QtTest>

#include "midi/midiout.h"
#include "platform/audio/audio_engine.h"
#include "testing/signal_analysis.h"
#include "platform/midi/output_service.h"
#include "platform/synth/builtin_synth.h"

using namespace platform;
using namespace testing;
namespace an = testing::analysis;

namespace {

const QString kTimGM = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
constexpr int kRate = 48000;

BuiltinSynthDevice::Options nullDeviceOptions() {
    BuiltinSynthDevice::Options options;
    options.soundFont = kTimGM;
    options.audio.driver = AudioEngine::Options::Driver::Null;
    options.audio.pauseAfter = std::chrono::milliseconds(250);
    return options;
}

// Collects at least `frames` frames from the tap (the null device renders in real time).
std::vector<float> listen(AudioTap& tap, std::size_t frames) {
    std::vector<float> all, chunk(4096 * 2);
    QElapsedTimer timer;
    timer.start();
    while (all.size() < frames * 2 && timer.elapsed() < 10000) {
        const std::size_t n = tap.read(chunk.data(), 4096);
        all.insert(all.end(), chunk.begin(), chunk.begin() + n * 2);
        if (n == 0) QTest::qWait(5);
    }
    return an::channel(all, 2, 0);
}

}  // namespace

class TestSynthDevice : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        CloseMidiDevice();
        MidiOutputService::instance().reset();
        midi::setErrorPresenter({});
        setSoundFontNoticePresenter({});
    }

    void playsThroughMidiOutAndClosesCleanly() {
        auto device = std::make_shared<BuiltinSynthDevice>(nullDeviceOptions());
        QStringList errors;
        midi::setErrorPresenter([&](const QString& text) { errors << text; });
        MidiOutputService::instance().configure(device, {});
        QString name;
        QCOMPARE(MidiOutputService::instance().productName(-1, &name), int(MidiOk));
        QCOMPARE(name, QStringLiteral("内置 GM 合成器"));

        QVERIFY(OpenMidiDevice(-1));
        auto engine = device->engine();
        QVERIFY(engine);
        QCOMPARE(engine->backend(), AudioBackend::Null);
        engine->outputTap().setEnabled(true);
        ProgramChange(0, 0, 0);
        NoteOn(0, 69, 100);
        const auto heard = listen(engine->outputTap(), kRate);
        const long start = an::firstAbove(heard, 0.001);
        QVERIFY2(start >= 0, "the note was not heard");
        QVERIFY(heard.size() >= std::size_t(start + kRate / 2));
        const double hz = an::estimatePitch(heard.data() + start + kRate / 10, kRate / 3, kRate);
        QVERIFY2(std::fabs(hz - 440) < 4.4, qPrintable(QString::number(hz)));

        // Closing with the note still held: it fades, every voice stops, the channels reset, and
        // the engine (held by nobody else) is gone with its thread.
        std::weak_ptr<AudioEngine> weakEngine = engine;
        engine.reset();
        CloseMidiDevice();
        QVERIFY(weakEngine.expired());
        QVERIFY(device->synth()->silenced());
        QCOMPARE(device->synth()->activeVoices(), 0);

        // Reopened, nothing of the old note comes back.
        QVERIFY(OpenMidiDevice(-1));
        device->engine()->outputTap().setEnabled(true);
        // Not even a reverb tail: below −80 dBFS (a plain build measures about −150 dBFS; a slow
        // instrumented one has shown −96).
        QVERIFY(an::peak(listen(device->engine()->outputTap(), kRate / 2)) < 1e-4);
        CloseMidiDevice();
        QVERIFY(errors.isEmpty());
    }

    void noteAfterALongSilenceWakesThePausedStream() {
        // Two seconds after the last sound the stream pauses; the next key starts it again.
        auto device = std::make_shared<BuiltinSynthDevice>(nullDeviceOptions());
        QCOMPARE(device->open(), int(MidiOk));
        const auto engine = device->engine();
        QTRY_VERIFY_WITH_TIMEOUT(engine->paused(), 5000);
        const std::uint8_t note[] = {0x90, 60, 100};
        QCOMPARE(device->send(note, 3), int(MidiOk));
        QTRY_VERIFY(device->synth()->activeVoices() > 0);
        QVERIFY(!engine->paused());
        device->close();
        QVERIFY(device->synth()->silenced());
    }

    void engineOutlivesTheDeviceWhileSomeoneHoldsIt() {
        // The recorder holds the shared engine: closing the synthesizer leaves the stream running.
        AudioEngine::Options options;
        options.driver = AudioEngine::Options::Driver::Null;
        auto recorderHold = AudioEngine::shared(options);
        auto device = std::make_shared<BuiltinSynthDevice>(nullDeviceOptions());
        QCOMPARE(device->open(), int(MidiOk));
        QCOMPARE(device->engine(), recorderHold);
        const std::uint8_t note[] = {0x90, 60, 100};
        QCOMPARE(device->send(note, 3), int(MidiOk));
        device->close();
        QCOMPARE(device->send(note, 3), int(MidiErrInvalidHandle));
        QVERIFY(recorderHold->running());
        const auto before = recorderHold->framesRendered();
        QTRY_VERIFY(recorderHold->framesRendered() > before);
    }

    void withoutSoundFontTellsOnceAndStillOpens() {
        QTemporaryDir empty;
        auto options = nullDeviceOptions();
        options.soundFont.clear();
        options.searchDirs = {empty.path()};
        QStringList notices, errors;
        setSoundFontNoticePresenter([&](const QString& text) { notices << text; });
        midi::setErrorPresenter([&](const QString& text) { errors << text; });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no General MIDI SoundFont")));
        MidiOutputService::instance().configure(std::make_shared<BuiltinSynthDevice>(options), {});

        QVERIFY(OpenMidiDevice(-1));
        NoteOn(0, 60, 100);
        NoteOff(0, 60);
        CloseMidiDevice();
        QVERIFY(OpenMidiDevice(-1));
        CloseMidiDevice();

        QCOMPARE(notices.size(), 1);
        QVERIFY(notices[0].contains(QStringLiteral("未找到")));
        QVERIFY(notices[0].contains(QStringLiteral("sudo apt install fluid-soundfont-gm")));
        QVERIFY(errors.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSynthDevice)
#include "tst_synth_device.moc"
