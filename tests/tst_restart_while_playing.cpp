// Automatic performance through the built-in synthesizer on a sound server of the test's own
// (PulseAudio, PipeWire), the server killed and started again while the score plays: the score
// plays on to its end, is heard through the server within 2 s of its return, and leaves no note
// sounding. Recorded meanwhile with the window's recorder: the take keeps the time, the gap is
// silence in it, and the user is told once.
#include <QPushButton>
#include <sndfile.h>

#include "form1_fixture.h"
#include "controls/recorder_control.h"
#include "platform/audio/audio_engine.h"
#include "platform/synth/builtin_synth.h"
#include "score/step_timer.h"
#include "testing/pipewire_test_server.h"
#include "testing/pulse_test_server.h"
#include "testing/signal_analysis.h"
#include "testing/sound_fonts.h"
#include "testing/sound_return.h"
#include "ui/file_list_box.h"
#include "ui/image_widget.h"

using namespace platform;
using namespace testing;
namespace an = testing::analysis;

namespace {
using testing::kTimGM;
constexpr int kRate = 48000;

// Half a second of what a monitor recorder hears.
template <class Monitor, class... Args>
std::vector<float> listenWith(Args&&... args) {
    Monitor monitor;
    QString why;
    if (!monitor.start(std::forward<Args>(args)..., &why)) return {};
    (void)QTest::qWaitFor([&] { return monitor.frames() > std::size_t(kRate / 2); }, 5000);  // the caller judges what came
    monitor.stop();
    return monitor.samples();
}

// A private server of either kind and a listener on its sink.
class TestServer {
public:
    virtual ~TestServer() = default;
    virtual bool start(QString* why) = 0;
    virtual void stop() = 0;
    virtual std::chrono::steady_clock::time_point answeredAt() const = 0;
    // Half a second of what the sink plays.
    virtual std::vector<float> listen() = 0;
};

class PulseServer final : public TestServer {
public:
    bool start(QString* why) override { return server_.start(why) && server_.keepSinkAwake(why); }
    void stop() override { server_.stop(); }
    std::chrono::steady_clock::time_point answeredAt() const override { return server_.answeredAt(); }
    std::vector<float> listen() override { return listenWith<MonitorRecorder>(); }

private:
    PrivatePulseServer server_;
};

class PipeWireServer final : public TestServer {
public:
    bool start(QString* why) override { return server_.start(why); }
    void stop() override { server_.stop(); }
    std::chrono::steady_clock::time_point answeredAt() const override { return server_.answeredAt(); }
    std::vector<float> listen() override { return listenWith<PipeWireMonitorRecorder>(server_.sinkName()); }

private:
    PrivatePipeWire server_;
};

std::unique_ptr<TestServer> makeServer(AudioBackend backend) {
    if (backend == AudioBackend::PipeWire) return std::make_unique<PipeWireServer>();
    return std::make_unique<PulseServer>();
}

// The window on the built-in synthesizer through `backend` alone, a score of about thirteen
// seconds of quavers at the slowest speed in the record list, played from there.
struct Playing {
    Form1Fixture f{false};
    std::shared_ptr<AudioEngine> engine;

    explicit Playing(AudioBackend backend) {
        AudioEngine::Options audio;
        audio.order = {backend};
        audio.pauseWhenIdle = false;
        engine = std::make_shared<AudioEngine>(audio);
        BuiltinSynthDevice::Options so;
        so.soundFont = kTimGM;
        so.engine = engine;
        MidiOutputService::instance().configure(makeBuiltinSynth(so), {});
        f.show();
        f.form->MMC->useEngine(engine);
    }
    void click(QWidget* w) { QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(w)); }
    void playScore() {
        QDir().mkpath(ui::paths::recordFolder());
        {
            QFile record(ui::paths::recordFolder() + QStringLiteral("/记录1.txt"));
            QVERIFY(record.open(QIODevice::WriteOnly));
            record.write(QByteArray("Q") + QByteArray("S4D4F4G4H4G4F4D4").repeated(3) + "Q\r\n");
        }
        pick(f.form->SD, 0);
        click(f.form->Command2);
        f.clickEntry(QStringLiteral("记录1.txt"));
        QVERIFY(f.form->Timer3->isEnabled());
    }
    // The server killed while the score plays and started again a second later; the sound back
    // on it within 2 s of its answer, the score still playing.
    void restart(TestServer& server, AudioBackend backend) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ended; opening the sound output again")));
        server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(engine->reopenings(), std::uint64_t(1), 5000);
        QVERIFY(f.form->Timer3->isEnabled());  // the score plays on meanwhile
        QTest::qWait(1000);
        QString why;
        QVERIFY2(server.start(&why), qPrintable(why));
        QTRY_COMPARE_WITH_TIMEOUT(engine->backend(), backend, 10000);
        const long long back = msBackAfter(*engine, server.answeredAt());
        qInfo("back on %s %lld ms after it answered", qPrintable(audioBackendName(backend)), back);
        QVERIFY(back <= kBackWithin.count());
        QVERIFY(f.form->Timer3->isEnabled());
    }
    // Heard through the server while it plays, then to its end and silence: nothing left on.
    void heardToItsEnd(TestServer& server) {
        const std::vector<float> playing = server.listen();
        QVERIFY2(an::peak(playing) > 0.05, qPrintable(QString::number(an::peak(playing))));
        QTRY_VERIFY_WITH_TIMEOUT(!f.form->st.AutoPlayMode, 20000);
        QTest::qWait(1500);
        const std::vector<float> after = server.listen();
        QVERIFY(!after.empty());
        QVERIFY2(an::peak(after) < 0.01, qPrintable(QString::number(an::peak(after))));
    }
};

// The longest run of exact zeros, in frames, of a stereo WAV's left channel between its first
// and last sound.
long longestSilenceInside(const std::vector<float>& left) {
    const auto loud = [](float v) { return v != 0.0f; };
    const auto first = std::find_if(left.begin(), left.end(), loud);
    const auto last = std::find_if(left.rbegin(), left.rend(), loud).base();
    long longest = 0, run = 0;
    for (auto it = first; it < last; ++it) {
        run = *it == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace

class TestRestartWhilePlaying : public QObject {
    Q_OBJECT
    // The servers there are; `standsStill`: whether the output surely stands still a while
    // across the restart.
    void servers() {
        QTest::addColumn<AudioBackend>("backend");
        QTest::addColumn<bool>("standsStill");
        if (!QFileInfo::exists(kTimGM)) QSKIP("the TimGM6mb SoundFont (timgm6mb-soundfont) is not installed");
        if (PrivatePulseServer::installed()) QTest::newRow("PulseAudio") << AudioBackend::PulseAudio << true;
        if (PrivatePipeWire::installed()) QTest::newRow("PipeWire") << AudioBackend::PipeWire << false;
        if (!PrivatePulseServer::installed() && !PrivatePipeWire::installed())
            QSKIP("neither pulseaudio nor PipeWire is installed");
    }

private slots:
    void scorePlaysOnAcrossAServerRestart_data() { servers(); }
    void scorePlaysOnAcrossAServerRestart() {
        QFETCH(AudioBackend, backend);
        const std::unique_ptr<TestServer> server = makeServer(backend);
        QString why;
        QVERIFY2(server->start(&why), qPrintable(why));
        Playing p(backend);
        QCOMPARE(p.engine->backend(), backend);
        p.playScore();
        QTest::qWait(1000);
        p.restart(*server, backend);
        p.heardToItsEnd(*server);
        QVERIFY(p.f.messages.isEmpty());
    }

    void recordedAcrossAServerRestart_data() { servers(); }
    void recordedAcrossAServerRestart() {
        QFETCH(AudioBackend, backend);
        const std::unique_ptr<TestServer> server = makeServer(backend);
        QString why;
        QVERIFY2(server->start(&why), qPrintable(why));
        Playing p(backend);
        Form1& w = *p.f.form;
        p.click(w.yplz);           // 录音机开
        p.click(w.Image1[3]);      // 录音
        QElapsedTimer wall;
        wall.start();
        p.playScore();
        QTest::qWait(1000);
        p.restart(*server, backend);
        p.heardToItsEnd(*server);
        p.click(w.Image1[2]);  // 停止
        const double wallMs = double(wall.elapsed());
        // The take kept the time.
        const long recordedMs = w.MMC->Length();
        QVERIFY2(std::fabs(double(recordedMs) - wallMs) < 300,
                 qPrintable(QStringLiteral("%1 ms recorded in %2 ms").arg(recordedMs).arg(wallMs)));
        p.click(w.Image1[4]);  // 保存
        const QString saved = ui::paths::audioFolder() + QStringLiteral("/音频1.wav");
        QTRY_VERIFY(QFileInfo::exists(saved));
        QTRY_VERIFY(!w.MMC->saving());
        SF_INFO info{};
        SNDFILE* sf = sf_open(QFile::encodeName(saved).constData(), SFM_READ, &info);
        QVERIFY(sf);
        std::vector<float> samples(std::size_t(info.frames * info.channels));
        sf_readf_float(sf, samples.data(), info.frames);
        sf_close(sf);
        QVERIFY(std::fabs(double(info.frames) * 1000 / info.samplerate - double(recordedMs)) < 50);
        // The score sounds all through, but for a gap the output left: silence there (the
        // recorder fills in a stand-still of a tenth of a second or more), and the user told so
        // once, in the window, with its length. PulseAudio's restarted server takes a second to
        // ask for sound; PipeWire's asks at once, and the null device played meanwhile.
        const long gap = longestSilenceInside(an::channel(samples, info.channels, 0));
        qInfo("%.0f ms of silence within the performance", double(gap) * 1000 / info.samplerate);
        QFETCH(bool, standsStill);
        if (standsStill) QVERIFY2(gap >= info.samplerate / 10, qPrintable(QString::number(gap)));
        const QString told = p.f.messages.join(QLatin1Char('\n'));
        if (gap >= info.samplerate / 10) {
            QVERIFY2(p.f.messages.size() == 1 && told.contains(QStringLiteral("静音")), qPrintable(told));
        } else {
            QVERIFY2(p.f.messages.isEmpty(), qPrintable(told));
        }
    }
};

QTEST_MAIN(TestRestartWhilePlaying)
#include "tst_restart_while_playing.moc"
