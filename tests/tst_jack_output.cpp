// Sound out through JACK: a JACK server of the test's own (dummy back-end), and jack_rec listening
// to the program's output port. A held A4 of the built-in synthesizer is heard there.
#include <QtTest>
#include <sndfile.h>

#include <vector>

#include "midi/midiout.h"
#include "platform/audio/audio_engine.h"
#include "platform/midi/output_service.h"
#include "platform/synth/builtin_synth.h"
#include "testing/child_process.h"
#include "testing/jack_test_server.h"
#include "testing/signal_analysis.h"
#include "testing/sound_fonts.h"

using namespace platform;
using namespace testing;
namespace an = testing::analysis;

namespace {
using testing::kTimGM;
constexpr int kRate = 48000;

// A held A4, recorded for two seconds by jack_rec (a JACK client in a process of its own) from the
// program's first output port; its second second is the note well under way.
void hearA4(const char* what) {
    const QString lsp = QStandardPaths::findExecutable(QStringLiteral("jack_lsp"));
    const QString rec = QStandardPaths::findExecutable(QStringLiteral("jack_rec"));
    QString port;
    for (const QString& line : runProgram(lsp, {}).output.split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.startsWith(QLatin1String("system:"))) {
            port = line.trimmed();
            break;
        }
    }
    QVERIFY2(!port.isEmpty(), "no output port of the program");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("heard.wav"));
    NoteOn(0, 69, 100);
    const ProgramRun run = runProgram(rec, {QStringLiteral("-f"), file, QStringLiteral("-d"), QStringLiteral("2"), port},
                                      std::chrono::seconds(10));
    NoteOff(0, 69);
    QVERIFY2(run.ok(), qPrintable(run.output));
    SF_INFO info{};
    SNDFILE* sf = sf_open(QFile::encodeName(file).constData(), SFM_READ, &info);
    QVERIFY(sf && info.channels == 1 && info.frames > kRate);
    std::vector<float> heard(static_cast<std::size_t>(info.frames));
    sf_readf_float(sf, heard.data(), info.frames);
    sf_close(sf);
    const std::vector<float> held(heard.end() - kRate, heard.end());
    const double found = an::pitchOfHeldNote(held, kRate);
    QVERIFY2(std::fabs(found - 440.0) < 4.4, qPrintable(QStringLiteral("%1: %2 Hz").arg(QLatin1String(what)).arg(found)));
}

}  // namespace

class TestJackOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!PrivateJackServer::installed() || QStandardPaths::findExecutable(QStringLiteral("jack_rec")).isEmpty())
            QSKIP("jackd and jack_rec (jackd2) are not installed");
        if (!QFileInfo::exists(kTimGM)) QSKIP("the TimGM6mb SoundFont (timgm6mb-soundfont) is not installed");
    }
    void heardThroughJack() {
        PrivateJackServer server;
        QString why;
        QVERIFY2(server.start(256, &why), qPrintable(why));
        AudioEngine::Options options;
        options.order = {AudioBackend::Jack};
        options.pauseWhenIdle = false;
        auto engine = std::make_shared<AudioEngine>(options);
        QCOMPARE(engine->backend(), AudioBackend::Jack);
        BuiltinSynthDevice::Options so;
        so.soundFont = kTimGM;
        so.engine = engine;
        MidiOutputService::instance().configure(makeBuiltinSynth(so), {});
        QVERIFY(OpenMidiDevice(-1));
        hearA4("through JACK");

        CloseMidiDevice();
        MidiOutputService::instance().reset();
        engine.reset();
    }
};

QTEST_GUILESS_MAIN(TestJackOutput)
#include "tst_jack_output.moc"
