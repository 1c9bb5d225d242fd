// Automatic performance through the built-in synthesizer on a PulseAudio server of the test's own,
// the server killed and started again while the score plays: the score plays on to its end, is
// heard through the server once it is back, and leaves no note sounding.
#include <QPushButton>

#include "form1_fixture.h"
#include "platform/audio/audio_engine.h"
#include "platform/synth/builtin_synth.h"
#include "score/step_timer.h"
#include "testing/pulse_test_server.h"
#include "testing/signal_analysis.h"
#include "ui/file_list_box.h"
#include "testing/sound_fonts.h"

using namespace platform;
using namespace testing;
namespace an = testing::analysis;

namespace {
using testing::kTimGM;
constexpr int kRate = 48000;

// Half a second of the sink's monitor.
std::vector<float> listen() {
    MonitorRecorder monitor;
    QString why;
    if (!monitor.start(&why)) return {};
    QTest::qWaitFor([&] { return monitor.frames() > std::size_t(kRate / 2); }, 5000);
    monitor.stop();
    return monitor.samples();
}
}  // namespace

class TestRestartWhilePlaying : public QObject {
    Q_OBJECT
private slots:
    void scorePlaysOnAcrossAServerRestart() {
        if (!PrivatePulseServer::installed()) QSKIP("pulseaudio is not installed");
        if (!QFileInfo::exists(kTimGM)) QSKIP("the TimGM6mb SoundFont (timgm6mb-soundfont) is not installed");
        PrivatePulseServer server;
        QString why;
        QVERIFY2(server.start(&why) && server.keepSinkAwake(&why), qPrintable(why));

        Form1Fixture f(false);
        AudioEngine::Options audio;
        audio.order = {AudioBackend::PulseAudio};
        audio.pauseWhenIdle = false;
        auto engine = std::make_shared<AudioEngine>(audio);
        BuiltinSynthDevice::Options so;
        so.soundFont = kTimGM;
        so.engine = engine;
        MidiOutputService::instance().configure(makeBuiltinSynth(so), {});
        f.show();
        QCOMPARE(engine->backend(), AudioBackend::PulseAudio);

        // About nine seconds of quavers at the slowest speed, from the record list.
        QDir().mkpath(ui::paths::recordFolder());
        {
            QFile record(ui::paths::recordFolder() + QStringLiteral("/记录1.txt"));
            QVERIFY(record.open(QIODevice::WriteOnly));
            record.write(QByteArray("Q") + QByteArray("S4D4F4G4H4G4F4D4").repeated(2) + "Q\r\n");
        }
        pick(f.form->SD, 0);
        QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->Command2));
        const auto items = f.form->File1->findItems(QStringLiteral("记录1.txt"), Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        const QRect r = f.form->File1->visualItemRect(items.first());
        QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.form->File1->viewport()->mapTo(f.form.get(), r.center()));
        QVERIFY(f.form->Timer3->isEnabled());
        QTest::qWait(1000);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ended; opening the sound output again")));
        server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(engine->reopenings(), std::uint64_t(1), 5000);
        QVERIFY(f.form->Timer3->isEnabled());  // the score plays on meanwhile
        QTest::qWait(1000);
        QVERIFY2(server.start(&why) && server.keepSinkAwake(&why), qPrintable(why));
        QTRY_COMPARE_WITH_TIMEOUT(engine->backend(), AudioBackend::PulseAudio, 5000);
        QVERIFY(f.form->Timer3->isEnabled());
        // Heard through the server again while it plays.
        const std::vector<float> playing = listen();
        QVERIFY2(an::peak(playing) > 0.05, qPrintable(QString::number(an::peak(playing))));
        // To its end, and then silence: nothing left on.
        QTRY_VERIFY_WITH_TIMEOUT(!f.form->st.AutoPlayMode, 15000);
        QTest::qWait(1500);
        const std::vector<float> after = listen();
        QVERIFY(!after.empty());
        QVERIFY2(an::peak(after) < 0.01, qPrintable(QString::number(an::peak(after))));
        QVERIFY(f.messages.isEmpty());
    }
};

QTEST_MAIN(TestRestartWhilePlaying)
#include "tst_restart_while_playing.moc"
