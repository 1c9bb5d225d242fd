// What the recorder puts in its files and what its play-back sends out: a performance on the
// built-in synthesizer recorded, saved and played back (offline engine, exact timing), and the
// capture device of a real PulseAudio server mixed with the performance — a microphone, not the
// monitor of the output.
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <cmath>
#include <sndfile.h>
#include <thread>

#include "ui/paths.h"
#include "ui/file_list_box.h"
#include "ui/image_widget.h"
#include "controls/recorder_control.h"
#include "form1_fixture.h"
#include "midi/midiout.h"
#include "platform/audio/audio_engine.h"
#include "testing/child_process.h"
#include "testing/manual_audio_driver.h"
#include "testing/pulse_test_server.h"
#include "testing/signal_analysis.h"
#include "platform/synth/builtin_synth.h"
#include "app/recorder_panel.h"
#include "testing/sound_fonts.h"

using platform::AudioEngine;
namespace an = testing::analysis;

class TestRecorderSound : public QObject {
    Q_OBJECT
private slots:
    void recordsSavesAndPlaysBackTheSynthesizer();
    void recordsTheCaptureDeviceWithThePerformance_data();
    void recordsTheCaptureDeviceWithThePerformance();
    void takeKeepsItsRateWhenTheStreamChangesRate();
    void takeGoesOnWhenTheCaptureDeviceStalls();
};

namespace {

using testing::kTimGM;
constexpr int kRate = 48000;
constexpr int kPeriod = 256;

struct Wav {
    SF_INFO info{};
    std::vector<float> left;
    std::vector<float> samples;  // interleaved
};

Wav readWav(const QString& path) {
    Wav w;
    SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_READ, &w.info);
    if (!sf) return w;
    w.samples.resize(static_cast<std::size_t>(w.info.frames * w.info.channels));
    sf_readf_float(sf, w.samples.data(), w.info.frames);
    sf_close(sf);
    w.left = an::channel(w.samples, w.info.channels, 0);
    return w;
}

double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// The first frame at or after `from` where the sound rises sharply: a 64-frame window holding
// eight times the energy of the window two before it, above a floor.
long onsetAfter(const std::vector<float>& s, long from) {
    constexpr long kWin = 64;
    auto energy = [&](long w) {
        double e = 0;
        for (long i = w * kWin; i < (w + 1) * kWin && i < long(s.size()); ++i) e += double(s[i]) * s[i];
        return e;
    };
    for (long w = std::max(2L, from / kWin); (w + 1) * kWin <= long(s.size()); ++w) {
        const double e = energy(w);
        if (e > 1e-4 && e > 8 * energy(w - 2)) return w * kWin;
    }
    return -1;
}

// Level of one frequency in a stretch (Goertzel), as an amplitude.
double toneLevel(const float* s, std::size_t n, double hz) {
    const double k = 2 * std::cos(2 * M_PI * hz / kRate);
    double a = 0, b = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double c = s[i] + k * a - b;
        b = a;
        a = c;
    }
    return 2 * std::sqrt(std::max(0.0, a * a + b * b - k * a * b)) / double(n);
}

struct Note {
    int key;
    double on, off;  // seconds from the start of the take
};
const Note kTune[] = {{60, 0.25, 0.55}, {64, 1.00, 1.30}, {67, 1.75, 2.05}, {72, 2.50, 2.80}};
constexpr double kTakeSeconds = 3.2;

void click(Form1Fixture& f, QWidget* w) { QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(w)); }

// Each note of `reference` (the sound as the user heard it) found in `left` at the same place,
// counted from `origin`, within one period, and at its pitch within a sixth of a semitone.
void checkTune(const std::vector<float>& left, long origin, const std::vector<float>& reference) {
    for (const Note& n : kTune) {
        const long played = std::lround(n.on * kRate);
        const long heard = onsetAfter(reference, played - 4 * kPeriod);
        const long found = onsetAfter(left, origin + heard - 4 * kPeriod);
        QVERIFY2(heard >= played && std::labs(found - (origin + heard)) <= kPeriod,
                 qPrintable(QStringLiteral("note %1: played at %2, heard at %3, found at %4")
                                .arg(n.key).arg(played).arg(heard).arg(found - origin)));
        const double hz = an::estimatePitch(left.data() + origin + heard + kRate / 20, 4096, kRate);
        QVERIFY2(std::fabs(12 * std::log2(hz / noteHz(n.key))) < 1.0 / 6,
                 qPrintable(QStringLiteral("note %1: %2 Hz").arg(n.key).arg(hz)));
    }
}

// The main window with the built-in synthesizer and the recorder on this engine.
void showOnEngine(Form1Fixture& f, const std::shared_ptr<AudioEngine>& engine) {
    platform::BuiltinSynthDevice::Options so;
    so.soundFont = kTimGM;
    so.engine = engine;
    platform::MidiOutputService::instance().configure(platform::makeBuiltinSynth(so), {});
    f.show();
    f.form->MMC->useEngine(engine);
}

// A steady sine at whatever rate the engine prepares it for.
class Sine final : public platform::AudioSource {
public:
    explicit Sine(double hz) : hz_(hz) {}
    void prepare(int rate) override { rate_ = rate; }
    void render(float* left, float* right, int frames) noexcept override {
        for (int i = 0; i < frames; ++i) {
            const float v = float(0.25 * std::sin(phase_));
            left[i] += v;
            right[i] += v;
            phase_ = std::fmod(phase_ + 2 * M_PI * hz_ / rate_.load(), 2 * M_PI);
        }
    }

private:
    double hz_;
    double phase_ = 0;
    std::atomic<int> rate_{kRate};
};

}  // namespace

void TestRecorderSound::recordsSavesAndPlaysBackTheSynthesizer() {
    if (!QFileInfo::exists(kTimGM)) QSKIP("the TimGM6mb SoundFont (timgm6mb-soundfont) is not installed");
    AudioEngine::Options o;
    o.driver = AudioEngine::Options::Driver::Offline;
    auto engine = std::make_shared<AudioEngine>(o);
    auto render = [&](int frames) {
        std::vector<float> out(static_cast<std::size_t>(frames) * 2);
        for (int done = 0; done < frames; done += kPeriod) {
            engine->renderOffline(out.data() + 2 * done, std::min(kPeriod, frames - done));
        }
        return out;
    };

    Form1Fixture f(false);
    showOnEngine(f, engine);
    // Start-up chose the piano; let the synthesizer take its preset in.
    for (int i = 0; i < 100; ++i) {
        render(kPeriod);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    click(f, f.form->yplz);
    QCOMPARE(f.form->yplz->toolTip(), app::tipForBuiltinSynth());
    click(f, f.form->Image1[3]);
    QVERIFY(f.form->MMC->isRecording());
    const int total = int(kTakeSeconds * kRate);
    std::vector<float> performed;  // what the user heard while recording
    auto perform = [&](int frames) {
        const std::vector<float> out = render(frames);
        performed.insert(performed.end(), out.begin(), out.end());
    };
    int frame = 0;
    for (const Note& n : kTune) {
        const int on = int(std::lround(n.on * kRate)), off = int(std::lround(n.off * kRate));
        perform(on - frame);
        NoteOn(0, static_cast<std::int16_t>(n.key), 100);
        perform(off - on);
        NoteOff(0, static_cast<std::int16_t>(n.key));
        frame = off;
    }
    perform(total - frame);
    const std::vector<float> performedLeft = an::channel(performed, 2, 0);
    // The time shown follows the take (the control reports about once a second).
    QTRY_COMPARE(f.form->MMC->Position(), long(kTakeSeconds * 1000));
    QTRY_COMPARE(f.form->Label8->text(), app::elapsedText(long(kTakeSeconds * 1000)));
    click(f, f.form->Image1[2]);
    click(f, f.form->Image1[4]);
    QTRY_VERIFY(!f.form->MMC->saving());
    QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join(u'\n')));

    const QString saved = QDir(ui::paths::audioFolder()).filePath(QStringLiteral("音频1.wav"));
    const Wav wav = readWav(saved);
    QCOMPARE(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    QCOMPARE(wav.info.channels, 2);
    QCOMPARE(wav.info.samplerate, kRate);
    QCOMPARE(wav.info.frames, sf_count_t(total));
    // The take is what was heard, frame for frame, to the last bit of 16.
    double worst = 0;
    for (std::size_t i = 0; i < performed.size(); ++i) worst = std::max(worst, double(std::fabs(wav.samples[i] - performed[i])));
    QVERIFY2(worst <= 1.0 / 32767, qPrintable(QString::number(worst * 32767)));
    QVERIFY(an::peak(wav.left) > 0.05);
    checkTune(wav.left, 0, performedLeft);
    if (QTest::currentTestFailed()) return;

    // Played back from the list: heard in the output, every note at its place and pitch.
    click(f, f.form->Image1[1]);
    f.clickEntry(QStringLiteral("音频1.wav"));
    QVERIFY(f.form->MMC->isPlaying());
    std::vector<float> heard;
    for (int done = 0; done < total + kRate / 2; done += kPeriod) {
        const std::vector<float> out = render(kPeriod);
        heard.insert(heard.end(), out.begin(), out.end());
        std::this_thread::sleep_for(std::chrono::microseconds(1500));
    }
    const std::vector<float> left = an::channel(heard, 2, 0);
    const long first = an::firstAbove(left, 0.01);
    QVERIFY2(first >= 0, "nothing was heard");
    const long origin = first - an::firstAbove(wav.left, 0.01);
    checkTune(left, origin, wav.left);
    QVERIFY(f.form->MMC->Position() > 0);
    // The end of the file ends the play-back.
    QTRY_VERIFY(!f.form->MMC->isPlaying());
    QCOMPARE(f.form->MMC->Position(), long(kTakeSeconds * 1000));
}

void TestRecorderSound::recordsTheCaptureDeviceWithThePerformance_data() {
    QTest::addColumn<QString>("source");  // the server's default source
    QTest::addColumn<bool>("captured");
    QTest::newRow("a microphone (1 kHz sine)") << "muyechan_mic" << true;
    // Taken with the output it repeats, it would put every note in the take twice.
    QTest::newRow("the monitor of the output") << "muyechan_test.monitor" << false;
}

void TestRecorderSound::recordsTheCaptureDeviceWithThePerformance() {
    QFETCH(QString, source);
    QFETCH(bool, captured);
    if (!testing::PrivatePulseServer::installed()) QSKIP("pulseaudio is not installed");
    if (!QFileInfo::exists(kTimGM)) QSKIP("the TimGM6mb SoundFont (timgm6mb-soundfont) is not installed");
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (pactl.isEmpty()) QSKIP("pactl (pulseaudio-utils) is not installed");
    testing::PrivatePulseServer server;
    QString why;
    QVERIFY2(server.start(&why), qPrintable(why));
    // A 1 kHz sine source stands in for the microphone, as the server's default source.
    auto pa = [&](const QStringList& args) {
        return testing::runProgram(pactl, QStringList{QStringLiteral("-s"), server.address()} + args);
    };
    const testing::ProgramRun sine =
        pa({"load-module", "module-sine-source", "source_name=muyechan_mic", "rate=48000", "frequency=1000"});
    QVERIFY2(sine.ok(), qPrintable(sine.output));
    const testing::ProgramRun chosen = pa({"set-default-source", source});
    QVERIFY2(chosen.ok(), qPrintable(chosen.output));
    QVERIFY2(server.keepSinkAwake(&why), qPrintable(why));

    AudioEngine::Options o;
    o.order = {platform::AudioBackend::PulseAudio};
    auto engine = std::make_shared<AudioEngine>(o);
    QCOMPARE(engine->backend(), platform::AudioBackend::PulseAudio);

    Form1Fixture f(false);
    showOnEngine(f, engine);
    QTest::qWait(300);

    click(f, f.form->yplz);
    click(f, f.form->Image1[3]);
    QVERIFY(f.form->MMC->isRecording());
    QCOMPARE(f.form->MMC->capturing(), captured);
    QTest::qWait(600);
    NoteOn(0, 60, 110);
    QTest::qWait(900);
    NoteOff(0, 60);
    QTest::qWait(600);
    click(f, f.form->Image1[2]);
    click(f, f.form->Image1[4]);
    QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join(u'\n')));
    f.form.reset();  // the recorder lets go of the engine before the server goes
    engine.reset();

    const Wav wav = readWav(QDir(ui::paths::audioFolder()).filePath(QStringLiteral("音频1.wav")));
    QCOMPARE(wav.info.samplerate, kRate);
    QVERIFY2(wav.info.frames > kRate * 3 / 2, qPrintable(QString::number(wav.info.frames)));
    // Never clipped: the mix stays below full scale.
    QVERIFY(an::peak(wav.samples) < 1.0);
    const std::size_t stretch = kRate / 5;
    const float* s = wav.left.data();
    // The note starts where its fundamental first shows, in steps of 1024 frames.
    long noteAt = -1;
    for (long at = 0; at + 2048 <= long(wav.left.size()); at += 1024) {
        if (toneLevel(s + at, 2048, noteHz(60)) > 0.01) {
            noteAt = at;
            break;
        }
    }
    QVERIFY2(noteAt > long(stretch) + kRate / 20, qPrintable(QStringLiteral("note at %1").arg(noteAt)));
    // Before the note: the sine alone. During it: the sine and the note's fundamental.
    const float* before = s + noteAt - long(stretch) - kRate / 20;
    const float* during = s + noteAt + kRate / 10;
    const double sineBefore = toneLevel(before, stretch, 1000);
    const double sineDuring = toneLevel(during, stretch, 1000);
    const double noteBefore = toneLevel(before, stretch, noteHz(60));
    const double noteDuring = toneLevel(during, stretch, noteHz(60));
    const QString levels = QStringLiteral("sine %1 → %2, note %3 → %4").arg(sineBefore).arg(sineDuring).arg(noteBefore).arg(noteDuring);
    if (captured) {
        QVERIFY2(sineBefore > 0.02 && sineDuring > 0.02, qPrintable(levels));
    } else {
        // Not silence during the note: its fourth harmonic (1046 Hz) leaks about 1e-3 into the
        // 1 kHz band; a captured sine is twenty times that.
        QVERIFY2(sineBefore < 1e-3 && sineDuring < 5e-3, qPrintable(levels));
    }
    QVERIFY2(noteDuring > 0.01 && noteDuring > 20 * noteBefore, qPrintable(levels));
}

QTEST_MAIN(TestRecorderSound)
#include "tst_recorder_sound.moc"

// A take of a 440 Hz tone on an engine whose streams the test renders period by period.
struct ManualTake {
    testing::ManualAudioDrivers drivers;  // outlives the engine
    std::shared_ptr<AudioEngine> engine;
    QTemporaryDir saved;
    controls::RecorderControl recorder;

    explicit ManualTake(std::vector<int> rates) : drivers(std::move(rates)) {
        AudioEngine::Options o;
        o.opener = drivers.opener();
        o.pauseWhenIdle = false;
        engine = std::make_shared<AudioEngine>(o);
        engine->addSource(std::make_shared<Sine>(440.0));
        recorder.useEngine(engine);
        recorder.DeviceType = QStringLiteral("waveaudio");
        recorder.FileName = QStringLiteral("Tmp.wav");
        recorder.setCommand(QStringLiteral("open"));
        recorder.setCommand(QStringLiteral("Record"));
    }
    ~ManualTake() { recorder.setCommand(QStringLiteral("Close")); }
    // Stops and saves the take; read it with readWav(recorder.FileName).
    void save() {
        recorder.setCommand(QStringLiteral("Stop"));
        recorder.FileName = saved.filePath(QStringLiteral("take.wav"));
        recorder.setCommand(QStringLiteral("save"));
        QTRY_VERIFY(!recorder.saving());
        QCOMPARE(recorder.failure(), controls::RecorderControl::Failure::None);
    }
};

void TestRecorderSound::takeKeepsItsRateWhenTheStreamChangesRate() {
    // Halfway through a take the server goes away and the one that answers runs at 44.1 kHz: the
    // take stays a 48 kHz WAV, the second half resampled into it, the tone at its pitch throughout.
    ManualTake t({kRate, kRate, 44100});  // opened, reopened duplex, after the loss
    QVERIFY(t.recorder.isRecording());
    QCOMPARE(t.drivers.openRate(), kRate);
    constexpr int kPeriods = 200;  // about a second at either rate
    for (int i = 0; i < kPeriods; ++i) t.drivers.render();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ended; opening the sound output again")));
    t.drivers.lose();
    QTRY_COMPARE(t.engine->reopenings(), std::uint64_t(1));
    QCOMPARE(t.drivers.openRate(), 44100);
    for (int i = 0; i < kPeriods; ++i) t.drivers.render();
    t.save();
    if (QTest::currentTestFailed()) return;

    const Wav wav = readWav(t.recorder.FileName);
    QCOMPARE(wav.info.samplerate, kRate);
    const long first = long(kPeriods) * kPeriod;
    const long second = std::lround(double(first) * kRate / 44100);
    QVERIFY2(std::labs(long(wav.info.frames) - (first + second)) <= kPeriod,
             qPrintable(QStringLiteral("%1 frames").arg(wav.info.frames)));
    for (const long at : {first / 2, first + second / 2}) {
        const double hz = an::estimatePitch(wav.left.data() + at, 8192, kRate);
        QVERIFY2(std::fabs(hz - 440.0) < 2.0, qPrintable(QStringLiteral("%1 Hz at frame %2").arg(hz).arg(at)));
    }
}

void TestRecorderSound::takeGoesOnWhenTheCaptureDeviceStalls() {
    // The capture device stops delivering while the program plays on: after half a second the
    // program's sound goes into the take with silence for the device, and at the stop nothing
    // that was waiting is left out.
    ManualTake t({kRate});
    QVERIFY(t.recorder.isRecording());
    constexpr int kDelivered = 100;
    constexpr int kStalled = 160;  // 0.85 s, rendered in about real time
    for (int i = 0; i < kDelivered; ++i) t.drivers.render();
    QTRY_COMPARE(t.recorder.Length(), long(kDelivered) * kPeriod * 1000 / kRate);
    for (int i = 0; i < kStalled; ++i) {
        t.drivers.render(0, false);
        QTest::qWait(5);
    }
    // Without the device the take would wait at 533 ms for ever.
    QTRY_VERIFY2(t.recorder.Length() > long(kDelivered + kStalled) * kPeriod * 1000 / kRate - 500,
                 qPrintable(QStringLiteral("%1 ms").arg(t.recorder.Length())));
    t.save();
    if (QTest::currentTestFailed()) return;
    const Wav wav = readWav(t.recorder.FileName);
    QCOMPARE(long(wav.info.frames), long(kDelivered + kStalled) * kPeriod);
    const double hz = an::estimatePitch(wav.left.data() + wav.left.size() - 8192, 8192, kRate);
    QVERIFY2(std::fabs(hz - 440.0) < 2.0, qPrintable(QStringLiteral("%1 Hz at the end").arg(hz)));
}
