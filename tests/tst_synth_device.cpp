// The built-in synthesizer as MIDI output device -1, driven through the program's MIDI port
// functions, on the null audio device.
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "midi/midiout.h"
#include "platform/audio/audio_engine.h"
#include "testing/signal_analysis.h"
#include "platform/midi/background_open.h"
#include "platform/midi/output_service.h"
#include "testing/test_devices.h"
#include "platform/synth/builtin_synth.h"
#include "testing/sound_fonts.h"

using namespace platform;
using namespace testing;
namespace an = testing::analysis;

namespace {

using testing::kTimGM;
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

// A device whose opening takes until the test lets it finish, as the synthesizer's waits for
// its SoundFont and the sound output.
class GatedDevice : public RecordingMidiDevice {
public:
    int open() override {
        std::unique_lock lock(mutex_);
        gate_.wait(lock, [this] { return released_; });
        return RecordingMidiDevice::open();
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        releasedAt_ = std::chrono::steady_clock::now();
        gate_.notify_all();
    }
    // Lets the opening finish after `delay`, from another thread, while this one is held up.
    std::thread releaseAfter(std::chrono::milliseconds delay) {
        return std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            release();
        });
    }
    std::chrono::steady_clock::time_point releasedAt() {
        std::lock_guard lock(mutex_);
        return releasedAt_;
    }

private:
    std::mutex mutex_;
    std::condition_variable gate_;
    bool released_ = false;
    std::chrono::steady_clock::time_point releasedAt_;
};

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

    // Opened in the background (as the program opens the synthesizer, so the window need not
    // wait): what is sent meanwhile arrives in order, a note waits for the device rather than
    // sounding late and cut short, its release follows it, and closing waits for the opening.
    void openingInTheBackgroundKeepsEveryMessage() {
        auto gated = std::make_shared<GatedDevice>();
        QStringList errors;
        midi::setErrorPresenter([&](const QString& text) { errors << text; });
        MidiOutputService::instance().configure(std::make_shared<BackgroundOpenDevice>(gated), {});

        QVERIFY(OpenMidiDevice(-1));  // returns while the device is still opening
        ProgramChange(0, 0, 5);
        QCOMPARE(gated->opens(), 0);
        QVERIFY(gated->hex().isEmpty());
        std::thread opener = gated->releaseAfter(std::chrono::milliseconds(100));
        NoteOn(0, 60, 100);
        const auto noteHandled = std::chrono::steady_clock::now();
        opener.join();
        QCOMPARE(gated->hex(), (QStringList{"B0 00 00", "C0 05 00", "90 3C 64"}));
        QVERIFY(gated->messages().back().time >= gated->releasedAt());
        QVERIFY(noteHandled >= gated->releasedAt());
        NoteOff(0, 60);
        QCOMPARE(gated->hex().last(), QStringLiteral("80 3C 00"));
        CloseMidiDevice();
        QCOMPARE(gated->closes(), 1);
        QVERIFY(errors.isEmpty());

        // Closed (the program ending) before the opening finished: it waits, delivers what was
        // sent, and closes the device it opened.
        auto slow = std::make_shared<GatedDevice>();
        MidiOutputService::instance().configure(std::make_shared<BackgroundOpenDevice>(slow), {});
        QVERIFY(OpenMidiDevice(-1));
        ControlChange(0, 7, 90);
        std::thread late = slow->releaseAfter(std::chrono::milliseconds(50));
        CloseMidiDevice();
        late.join();
        QCOMPARE(slow->hex(), QStringList{"B0 07 5A"});
        QCOMPARE(slow->opens(), 1);
        QCOMPARE(slow->closes(), 1);
        QVERIFY(!slow->isOpen());
        QVERIFY(errors.isEmpty());
    }

    // A score's step keeps the deadline it was stamped with on its way through the opening,
    // whether it waited in the queue (a controller, a release) or for the device (a note), and
    // live playing stays unscheduled: the synthesizer places each by its stamp.
    void stampsCrossTheBackgroundOpening() {
        auto gated = std::make_shared<GatedDevice>();
        MidiOutputService::instance().configure(std::make_shared<BackgroundOpenDevice>(gated), {});
        QVERIFY(OpenMidiDevice(-1));
        const std::int64_t first = 5'000'000'000, second = 5'053'000'000;
        {
            MidiOutputService::Scheduled step(first);
            ControlChange(0, 7, 90);
            NoteOff(0, 60);
        }
        ControlChange(0, 10, 64);  // live, while the device still opens
        std::thread opener = gated->releaseAfter(std::chrono::milliseconds(50));
        {
            MidiOutputService::Scheduled step(second);
            NoteOn(0, 62, 100);  // waits for the opening
        }
        opener.join();
        NoteOff(0, 62);  // live, on the open device
        const auto sent = gated->messages();
        QCOMPARE(gated->hex(), (QStringList{"B0 07 5A", "80 3C 00", "B0 0A 40", "90 3E 64", "80 3E 00"}));
        const std::vector<std::pair<std::int64_t, bool>> expected{
            {first, true}, {first, true}, {0, false}, {second, true}, {0, false}};
        for (std::size_t i = 0; i < sent.size(); ++i) {
            QCOMPARE(sent[i].stamp.scheduled, expected[i].second);
            if (expected[i].second) QCOMPARE(sent[i].stamp.ns, expected[i].first);
            else QVERIFY(sent[i].stamp.ns > 0);  // stamped with the time it was sent
        }
        CloseMidiDevice();
    }

    void failedBackgroundOpeningIsReportedOnTheNextSend() {
        auto gated = std::make_shared<GatedDevice>();
        gated->failOpenWith(MidiErrNotReady);
        gated->release();
        QStringList errors;
        midi::setErrorPresenter([&](const QString& text) { errors << text; });
        MidiOutputService::instance().configure(std::make_shared<BackgroundOpenDevice>(gated), {});
        QVERIFY(OpenMidiDevice(-1));
        NoteOn(0, 60, 100);
        QCOMPARE(errors, QStringList{MidiOutputService::errorText(MidiErrNotReady)});
        QVERIFY(gated->hex().isEmpty());
        CloseMidiDevice();
        QCOMPARE(gated->closes(), 0);  // never opened, so not closed either
    }

    // The program holds the reading back until its window's face is on screen.
    void soundFontIsReadOnlyWhenLetGo() {
        std::promise<void> letGo;
        auto options = nullDeviceOptions();
        options.readAfter = letGo.get_future().share();
        auto device = std::make_shared<BuiltinSynthDevice>(options);
        auto synth = std::async(std::launch::async, [device] { return device->synth(); });
        QCOMPARE(synth.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        letGo.set_value();
        QCOMPARE(synth.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        QVERIFY(synth.get()->hasSoundFont());
    }

    // The program's own path: a key pressed the moment the synthesizer is opened, while its
    // SoundFont may still be loading, sounds, and its release ends it.
    void keyPressedWhileTheSynthesizerOpensSoundsAndIsReleased() {
        auto synthDevice = std::make_shared<BuiltinSynthDevice>(nullDeviceOptions());
        auto device = std::make_shared<BackgroundOpenDevice>(synthDevice);
        QStringList errors;
        midi::setErrorPresenter([&](const QString& text) { errors << text; });
        MidiOutputService::instance().configure(device, {});
        QVERIFY(OpenMidiDevice(-1));
        NoteOn(0, 69, 100);
        QVERIFY(synthDevice->isOpen());
        auto engine = synthDevice->engine();
        QVERIFY(engine);
        engine->outputTap().setEnabled(true);
        const auto heard = listen(engine->outputTap(), kRate / 4);
        QVERIFY2(an::firstAbove(heard, 0.001) >= 0, "the note was not heard");
        QTRY_VERIFY(synthDevice->synth()->activeVoices() > 0);
        NoteOff(0, 69);
        QTRY_COMPARE_WITH_TIMEOUT(synthDevice->synth()->activeVoices(), 0, 5000);
        engine.reset();
        CloseMidiDevice();
        QVERIFY(!synthDevice->isOpen());
        QVERIFY(errors.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSynthDevice)
#include "tst_synth_device.moc"
