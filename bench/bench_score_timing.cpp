// Where a score's notes sound: 80 one-tick notes at 53 ms ticks (120 拍/分), played the way the
// main window plays them — StepTimer, the timeout handler pumps events, sounds the step (note-off,
// note-on through MidiOut) under the step's deadline stamp — into the built-in synthesizer, and
// found in what comes out: the engine's output tap on the clock-paced null device, and the
// monitor of the null sink of a private PulseAudio server and of a private PipeWire. Each note's
// onset is located by matching the note's own attack (rendered alone offline) against the
// recording, to the frame; the figures are
// the onsets' residuals from the straight line fitted through them. "at once" plays the same score
// without the stamp: every message at the start of the next slice, as before the stamp existed.
// "window" plays the same score as a record file by automatic performance in the main window
// itself (clicked as a user does, 120 拍/分), through PulseAudio.
//
//   bench_score_timing [null|pulse|pulseN|pipewire|window] [runs]   every output, three runs each by default;
//                                                       pulseN: PulseAudio with requests fixed at N frames
//
// Budget (stamped rows on the null device and PulseAudio): residual p99 ≤ 1 ms and max ≤ 2 ms;
// through the window, every note within 1 ms of the line.
// Exits 1 when such a row is over.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <array>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include "app/form1.h"
#include "app/form1_state.h"
#include "midi/midiout.h"
#include "platform/audio/audio_engine.h"
#include "platform/midi/output_service.h"
#include "platform/synth/builtin_synth.h"
#include "platform/ui/message_box.h"
#include "platform/ui/single_instance.h"
#include "play/fscx.h"
#include "play/key_and_speed.h"
#include "play/keytable.h"
#include "ui/file_list_box.h"
#include "ui/paths.h"
#include "score/notation.h"
#include "score/step_timer.h"
#include "testing/attack_template.h"
#include "testing/pipewire_test_server.h"
#include "testing/pulse_test_server.h"
#include "testing/signal_analysis.h"
#include "testing/sound_fonts.h"

using namespace platform;
namespace an = testing::analysis;

namespace {

using testing::kFluidR3;
constexpr int kRate = 48000;
constexpr int kTickMs = 53;
constexpr int kSteps = 80;
constexpr int kVelocity = 95;
constexpr int kTemplateFrames = 1024;  // past the attack's faint start, short of the next note
constexpr long kSearchFrames = kRate / 100;  // ±10 ms around where the line expects a note

struct Figures {
    double median = 0, p90 = 0, p99 = 0, max = 0;
    int found = 0;
};

double pct(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? NAN : v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// Each note's attack alone, dry, mono, from its first sample: what the matching looks for.
class Templates {
public:
    const std::vector<float>& of(int note) {
        auto it = cache_.find(note);
        if (it != cache_.end()) return it->second;
        return cache_[note] = testing::attackTemplate(kFluidR3, -1, note, kVelocity, kTemplateFrames);
    }

private:
    std::map<int, std::vector<float>> cache_;
};

// The onsets of `notes` in `mono`, then their residuals from a fitted line, in ms.
Figures analyse(const std::vector<float>& mono, const std::vector<int>& notes, Templates& templates) {
    Figures f;
    const long start = an::firstAbove(mono, 1e-4);
    if (start < 0 || notes.empty()) return f;
    const double tick = kTickMs * kRate / 1000.0;
    std::vector<double> ks, onsets;
    const long first = an::bestMatch(mono, templates.of(notes[0]), start - 64, start + kRate / 10);
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const long expected = first + std::lround(double(k) * tick);
        const long at = an::bestMatch(mono, templates.of(notes[k]), expected - kSearchFrames, expected + kSearchFrames);
        if (at < 0) continue;
        ks.push_back(double(k));
        onsets.push_back(double(at));
    }
    const std::size_t n = ks.size();
    f.found = int(n);
    if (n < 2) return f;
    const an::FittedLine line = an::fitLine(ks, onsets);
    std::vector<double> residual;
    for (std::size_t i = 0; i < n; ++i) residual.push_back(std::fabs(onsets[i] - line.at(ks[i])) * 1000.0 / kRate);
    f.median = pct(residual, 0.5);
    f.p90 = pct(residual, 0.9);
    f.p99 = pct(residual, 0.99);
    f.max = pct(residual, 1.0);
    return f;
}

// The score's text: one-tick notes up the scale, over and over, from C5 at a base pitch of 48 (the
// bench's own loop). The window's key list puts C at 36, so its record is written a register
// higher ("ZXCVBNM"), for the same notes: the attacks of the lower ones are found less surely.
QString scoreText(const QString& heads = QStringLiteral("SDFGHJK")) {
    QString text;
    for (int k = 0; k < kSteps; ++k) text += heads.at(k % heads.size()) + QStringLiteral("1");
    return text;
}

// Plays the score through MidiOut (the built-in synthesizer must be open); `each` runs after
// every step (the null device's tap is read there). Returns the notes played, in order.
std::vector<int> perform(bool stamped, const std::function<void()>& each) {
    Form1State s;
    s.BasePitch = 48;
    s.Velocity = kVelocity;
    s.TickInterval = kTickMs;
    s.PlayPos = 1;
    s.NoteInterval = kTickMs;
    const QString text = scoreText();
    std::vector<int> notes;
    score::StepTimer timer;
    QEventLoop loop;
    QObject::connect(&timer, &score::StepTimer::timeout, [&] {
        timer.stop();
        QCoreApplication::processEvents();
        const score::Token t = score::readToken(text, s.PlayPos);
        if (!t.hasHead) {
            play::silenceAllKeys(s);
            ControlChange(0, 120, 0);  // no tail into the next take's silence
            loop.quit();
            return;
        }
        {
            std::optional<MidiOutputService::Scheduled> atDeadline;
            if (stamped) {
                atDeadline.emplace(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       timer.lastDeadline()->time_since_epoch()).count());
            }
            s.LastKeyCode = t.keyCode;
            play::FSCX(s);
        }
        notes.push_back(s.BasePitch + s.NoteOffset);
        s.PlayPos = std::int16_t(t.next());
        timer.setInterval(s.NoteInterval);
        timer.start();
        if (each) each();
    });
    timer.setInterval(s.NoteInterval);
    timer.start();
    loop.exec();
    return notes;
}

void prepareChannel() {
    ControlChange(0, 91, 0);  // dry: each note's attack as its template has it
    ControlChange(0, 93, 0);
}

// steps: how often the stream's timeline stepped during the take (an underrun) and its clock
// followed; -1 where there is no server to run out.
// everyNote: the window's budget, every note within 1 ms of the line; else p99 ≤ 1 ms, max ≤ 2 ms.
bool report(const char* output, const char* mode, const Figures& f, bool budgeted, long steps = -1,
            bool everyNote = false) {
    const bool ok = f.found == kSteps && (everyNote ? f.max <= 1.0 : f.p99 <= 1.0 && f.max <= 2.0);
    std::printf("%-10s %-8s %5d %8.2f %8.2f %8.2f %8.2f  %-13s%s\n", output, mode, f.found, f.median, f.p90, f.p99,
                f.max, budgeted ? (ok ? "within budget" : "OVER BUDGET") : "",
                steps >= 0 ? qPrintable(QStringLiteral(" (timeline steps: %1)").arg(steps)) : "");
    std::fflush(stdout);
    return ok || !budgeted;
}

bool benchNull(int runs, Templates& templates) {
    AudioEngine::Options options;
    options.driver = AudioEngine::Options::Driver::Null;
    auto engine = std::make_shared<AudioEngine>(options);
    BuiltinSynthDevice::Options synth;
    synth.soundFont = kFluidR3;
    synth.engine = engine;
    MidiOutputService::instance().configure(std::make_shared<BuiltinSynthDevice>(synth), {});
    if (!OpenMidiDevice(-1)) return false;
    prepareChannel();
    bool pass = true;
    std::vector<float> chunk(2 * 8192);
    for (int run = 0; run < runs; ++run) {
        for (const bool stamped : {false, true}) {
            std::vector<float> mono;
            auto drain = [&] {
                while (std::size_t n = engine->outputTap().read(chunk.data(), 8192)) {
                    for (std::size_t i = 0; i < n; ++i) mono.push_back(0.5f * (chunk[2 * i] + chunk[2 * i + 1]));
                }
            };
            QThread::msleep(1500);
            engine->outputTap().setEnabled(true);
            const auto notes = perform(stamped, drain);
            QThread::msleep(200);
            drain();
            engine->outputTap().setEnabled(false);
            pass &= report("null", stamped ? "stamped" : "at once", analyse(mono, notes, templates), stamped);
        }
    }
    CloseMidiDevice();
    MidiOutputService::instance().reset();
    return pass;
}

// Each run plays the score twice through a sound server, its messages at once and then stamped,
// and analyses what the sink's monitor recorded; the stamped takes count against the budget when
// `budgeted`.
bool recordedTakes(const char* output, testing::CapturedFrames& recorder, const AudioEngine& engine, int runs,
                   Templates& templates, bool budgeted) {
    bool pass = true;
    for (int run = 0; run < runs; ++run) {
        for (const bool stamped : {false, true}) {
            // The last take's notes have died away; the stream has not paused yet (that takes 3 s).
            QThread::msleep(1500);
            recorder.clear();
            const std::uint64_t stepsBefore = engine.clockSteps();
            const auto notes = perform(stamped, {});
            QThread::msleep(300);
            pass &= report(output, stamped ? "stamped" : "at once", analyse(recorder.samples(), notes, templates),
                           budgeted && stamped, long(engine.clockSteps() - stepsBefore));
        }
    }
    return pass;
}

// period: the stream's requests, 0 for the program's own settings (the rows are then "PulseAudio").
bool benchPulse(int runs, Templates& templates, int period = 0) {
    if (!testing::PrivatePulseServer::installed()) {
        std::printf("PulseAudio: skipped, pulseaudio is not installed\n");
        return true;
    }
    testing::PrivatePulseServer server(QStringLiteral("bench"));
    QString why;
    if (!server.start(&why) || !server.keepSinkAwake(&why)) {
        std::printf("PulseAudio: skipped, %s\n", qPrintable(why));
        return true;
    }
    BuiltinSynthDevice::Options synth;
    synth.soundFont = kFluidR3;
    synth.audio.order = {AudioBackend::PulseAudio};
    if (period > 0) synth.audio.pulsePeriodFrames = synth.audio.pulseLongestPeriodFrames = period;
    const auto device = std::make_shared<BuiltinSynthDevice>(synth);
    MidiOutputService::instance().configure(device, {});
    if (!OpenMidiDevice(-1)) return false;
    prepareChannel();
    auto engine = device->engine();
    bool pass = true;
    testing::MonitorRecorder recorder;
    if (!recorder.start(&why, 64)) {
        std::printf("PulseAudio: skipped, %s\n", qPrintable(why));
        return true;
    }
    const QByteArray label = period > 0 ? "Pulse " + QByteArray::number(period) : QByteArray("PulseAudio");
    pass &= recordedTakes(label.constData(), recorder, *engine, runs, templates, true);
    std::printf("%s: renders at the end %d frames\n", label.constData(), engine->periodFrames());
    recorder.stop();
    engine.reset();
    CloseMidiDevice();
    MidiOutputService::instance().reset();
    return pass;
}

// The program's first choice where PipeWire runs: our own pw_stream, recorded natively from the
// null sink's monitor of a private PipeWire.
bool benchPipeWire(int runs, Templates& templates) {
    testing::PrivatePipeWire server(QStringLiteral("bench"));
    QString why;
    if (!testing::PrivatePipeWire::installed() || !server.start(&why)) {
        std::printf("PipeWire: skipped, %s\n", testing::PrivatePipeWire::installed() ? qPrintable(why) : "not installed");
        return true;
    }
    BuiltinSynthDevice::Options synth;
    synth.soundFont = kFluidR3;
    synth.audio.order = {AudioBackend::PipeWire};
    const auto device = std::make_shared<BuiltinSynthDevice>(synth);
    MidiOutputService::instance().configure(device, {});
    if (!OpenMidiDevice(-1)) return false;
    prepareChannel();
    auto engine = device->engine();
    testing::PipeWireMonitorRecorder recorder;
    if (!recorder.start(server.sinkName(), &why, 64)) {
        std::printf("PipeWire: skipped, %s\n", qPrintable(why));
        return true;
    }
    recordedTakes("PipeWire", recorder, *engine, runs, templates, false);
    recorder.stop();
    engine.reset();
    CloseMidiDevice();
    MidiOutputService::instance().reset();
    std::printf("PipeWire rows carry no budget: on a busy machine the private graph, at its 64-frame quantum,\n"
                "misses cycles and its timeline steps, the recording's too (see docs/PERFORMANCE.md)\n");
    return true;
}

// The score as a record file, played by the main window's automatic performance: the speed list
// at 120 拍/分, 自动演奏 and the file clicked as a user does, on the built-in synthesizer through
// the program's PulseAudio stream. Each take is recorded at the sink's monitor.
const QString kWindowHeads = QStringLiteral("ZXCVBNM");

// Runs the event loop for `ms`, as the program's own loop runs.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool benchWindow(int runs, Templates& templates) {
    if (!testing::PrivatePulseServer::installed()) {
        std::printf("window: skipped, pulseaudio is not installed\n");
        return true;
    }
    testing::PrivatePulseServer server(QStringLiteral("bench-window"));
    QString why;
    if (!server.start(&why) || !server.keepSinkAwake(&why)) {
        std::printf("window: skipped, %s\n", qPrintable(why));
        return true;
    }
    QTemporaryDir home;
    ui::paths::setForTesting(home.path(), home.path());
    QFile::copy(QStringLiteral(MUYECHAN_SOURCE_DIR "/resources/genmidi.txt"), home.filePath(QStringLiteral("genmidi.txt")));
    platform::setSingleInstanceLockPath(home.filePath(QStringLiteral("muyechan.lock")));
    QStringList boxes;
    platform::setMessagePresenter([&](const QString& text, const QString& title) { boxes << title + QLatin1Char('|') + text; });
    QDir().mkpath(ui::paths::recordFolder());
    {
        QFile record(ui::paths::recordFolder() + QStringLiteral("/记录1.txt"));
        if (!record.open(QIODevice::WriteOnly)) return false;
        record.write(scoreText(kWindowHeads).toLatin1() + "\r\n");
    }
    BuiltinSynthDevice::Options synth;
    synth.soundFont = kFluidR3;
    synth.audio.order = {AudioBackend::PulseAudio};
    const auto device = std::make_shared<BuiltinSynthDevice>(synth);
    MidiOutputService::instance().configure(device, {});
    testing::MonitorRecorder recorder;
    bool pass = true;
    {
        auto form = std::make_unique<Form1>();
        form->endProgram = [] {};
        if (!form->load()) return false;
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) return false;
        QWindow* window = form->windowHandle();
        auto click = [&](QWidget* w) {
            QTest::mouseClick(window, Qt::LeftButton, {}, w->mapTo(form.get(), w->rect().center()));
        };
        // 120 拍/分, chosen in the speed list as a user does.
        form->SD->setFocus();
        form->SD->showPopup();
        QAbstractItemView* view = form->SD->view();
        view->setCurrentIndex(view->model()->index(int(play::kSpeedItems.size()) - 1, 0));
        QTest::keyClick(view, Qt::Key_Return);
        if (form->st.TickInterval != kTickMs) {
            std::printf("window: the speed list gave %d ms a tick, not %d\n", int(form->st.TickInterval), kTickMs);
            return false;
        }
        if (!recorder.start(&why, 64)) {
            std::printf("window: skipped, %s\n", qPrintable(why));
            return true;
        }
        for (int run = 0; run < runs; ++run) {
            settle(1500);  // the last take's notes have died away; the stream has not paused
            prepareChannel();
            recorder.clear();
            const std::uint64_t stepsBefore = device->engine()->clockSteps();
            const std::uint64_t lateBefore = device->synth()->lateMessages();
            if (!form->st.AutoPlayMode) click(form->Command2);
            const auto items = form->File1->findItems(QStringLiteral("记录1.txt"), Qt::MatchExactly);
            if (items.isEmpty()) {
                std::printf("window: 记录1.txt is not in the list\n");
                return false;
            }
            const QRect r = form->File1->visualItemRect(items.first());
            QTest::mouseClick(window, Qt::LeftButton, {}, form->File1->viewport()->mapTo(form.get(), r.center()));
            if (!form->Timer3->isEnabled()) {
                std::printf("window: the score did not start\n");
                return false;
            }
            // The notes the score sounds, at the key the window plays in.
            std::vector<int> notes;  // the key the window plays in is taken when the score starts
            const QString text = scoreText(kWindowHeads);
            for (int pos = 1;;) {
                const score::Token t = score::readToken(text, pos);
                if (!t.hasHead) break;
                if (const play::KeyEntry* e = play::keyForCode(t.keyCode)) notes.push_back(form->st.BasePitch + e->offset);
                pos = t.next();
            }
            // The program's own event loop, not QTest::qWait: that sleeps 10 ms between its
            // looks at the events, and the score's timer would fire only in those looks.
            {
                QEventLoop loop;
                QTimer look;
                const QDeadlineTimer until(std::chrono::seconds(kSteps * kTickMs / 1000 + 10));
                QObject::connect(&look, &QTimer::timeout, &loop, [&] {
                    if (!form->Timer3->isEnabled() || until.hasExpired()) loop.quit();
                });
                look.start(20);
                loop.exec();
            }
            settle(300);
            pass &= report("window", "stamped", analyse(recorder.samples(), notes, templates), true,
                           long(device->engine()->clockSteps() - stepsBefore), true);
            std::printf("           messages after their frame: %llu\n",
                        static_cast<unsigned long long>(device->synth()->lateMessages() - lateBefore));
        }
        recorder.stop();
    }
    for (const QString& b : boxes) std::printf("window: a message box: %s\n", qPrintable(b));
    CloseMidiDevice();
    MidiOutputService::instance().reset();
    platform::releaseSingleInstance();
    platform::setMessagePresenter({});
    return pass;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList only;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        bool number = false;
        const int n = QString::fromLocal8Bit(argv[i]).toInt(&number);
        if (number) runs = std::max(1, n);
        else only << QString::fromLocal8Bit(argv[i]);
    }
    if (!QFileInfo::exists(kFluidR3)) {
        std::printf("FluidR3_GM.sf2 is not installed (fluid-soundfont-gm); the figures need it\n");
        return 1;
    }
    midi::setErrorPresenter([](const QString& text) { std::printf("MIDI error: %s\n", qPrintable(text)); });
    setSoundFontNoticePresenter([](const QString& text) { std::printf("notice: %s\n", qPrintable(text)); });
    std::printf("%d one-tick notes at %d ms; onsets' residuals from a fitted line, in ms\n", kSteps, kTickMs);
    std::printf("%-10s %-8s %5s %8s %8s %8s %8s\n", "output", "messages", "notes", "median", "p90", "p99", "max");
    Templates templates;
    bool pass = true;
    if (only.isEmpty() || only.contains(QStringLiteral("null"))) pass &= benchNull(runs, templates);
    if (only.isEmpty() || only.contains(QStringLiteral("pulse"))) pass &= benchPulse(runs, templates);
    // The same with requests of a fixed length, for comparison (the budget applies to them too).
    for (const QString& o : only) {
        if (o.startsWith(QStringLiteral("pulse")) && o.mid(5).toInt() > 0) pass &= benchPulse(runs, templates, o.mid(5).toInt());
    }
    if (only.isEmpty() || only.contains(QStringLiteral("pipewire"))) pass &= benchPipeWire(runs, templates);
    if (only.isEmpty() || only.contains(QStringLiteral("window"))) pass &= benchWindow(runs, templates);
    return pass ? 0 : 1;
}
