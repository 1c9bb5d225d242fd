// MIDI keyboard figures for docs/PERFORMANCE.md. A JACK MIDI source (tests/jack_midi_sender, on a
// private JACK server with the dummy back-end) plays through our JACK input into the built-in
// synthesizer, heard at the monitor of a private PulseAudio server's null sink; FluidSynth's own
// command-line program (its JACK MIDI input, its PulseAudio driver) plays the same notes beside
// it. Measured: note-on to ear; the timing of a 16-note run at 60 ms as heard; and the CPU an idle
// source costs while it is listened to. Beside the program's own handling of what comes in, two
// variants of it on the same input show where its latency goes (a 1 ms margin, sent at once).
//
//   build/bench/bench_midi_in                            everything (about four and a half minutes)
//   build/bench/bench_midi_in --quick                    two rounds, shorter CPU turns (about two)
//   build/bench/bench_midi_in [--quick] [--period 64|128] [--output-frames N] [ROUNDS] [ear] [timing] [cpu]
//                                                        --output-frames: our PulseAudio stream's requests
//                                                        fixed at N frames (never lengthened)
//
// JACK periods are 128 frames unless --period says otherwise; five rounds (two with --quick).
// Budgets: note-on to ear median ≤ 6 ms and p99 ≤ 8 ms; a run's onsets off their times by
// p99 ≤ 1 ms; CPU with a source connected and idle ≤ 1 % of a core. Rows over budget say so; the
// exit code is 0 all the same, so that bench/run goes on to the next benchmark.
#include <jack/jack.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "midi/midiin.h"
#include "midi/midiout.h"
#include "platform/audio/audio_engine.h"
#include "platform/audio/stream_clock.h"
#include "platform/midi/input_backends.h"
#include "platform/midi/input_service.h"
#include "platform/midi/output_service.h"
#include "platform/synth/builtin_synth.h"
#include "platform/synth/fluid_handles.h"
#include "testing/attack_template.h"
#include "testing/child_process.h"
#include "testing/jack_test_server.h"
#include "testing/pulse_test_server.h"
#include "testing/signal_analysis.h"
#include "testing/sound_fonts.h"

using namespace platform;
using Clock = std::chrono::steady_clock;
namespace an = testing::analysis;

namespace {

using testing::kFluidR3;
constexpr int kRate = 48000;
constexpr double kMinus60Dbfs = 0.001;
constexpr int kPiano = 0, kWoodblock = 115;
constexpr int kRunNote = 76, kRunNotes = 16, kRunSpacingMs = 60;
constexpr int kTemplateFrames = 1024;
constexpr long kSearchFrames = kRate / 100;  // ±10 ms around where a note is due
constexpr int kMostRestarts = 4;             // of a stalled JACK server, in one run

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
Clock::time_point atNs(std::int64_t ns) { return Clock::time_point(std::chrono::nanoseconds(ns)); }

double pct(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5))];
}

struct Stats {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    double median() const { return pct(v, 0.5); }
    double p(double q) const { return pct(v, q); }
    std::string line() const {
        char buf[200];
        std::snprintf(buf, sizeof buf, "median %.2f ms, p10 %.2f, p90 %.2f, p99 %.2f, min %.2f, max %.2f (n = %zu)",
                      median(), p(0.1), p(0.9), p(0.99), p(0.0), p(1.0), v.size());
        return buf;
    }
};

void waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto limit = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition() && Clock::now() < limit) {
        QCoreApplication::processEvents();  // what the input posts to this thread
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// The whole process's CPU use over the next `seconds`, in percent of one core.
double cpuPercentOver(double seconds, const char* what) {
    std::printf("measuring: %s\n", what);
    std::fflush(stdout);
    const double c0 = cpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return 100.0 * (cpuSeconds() - c0) / std::chrono::duration<double>(Clock::now() - t0).count();
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

void section(const char* title) {
    std::printf("\n## %s\n", title);
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------

// A process's user and system time so far, in seconds.
double cpuOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // Fields after the name in parentheses: state is field 3, utime 14, stime 15.
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return 0;
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// A child program spoken to a line at a time.
class Child {
public:
    ~Child() { stop(); }
    bool start(const QString& program, const QStringList& args, const QString& logFile = {}) {
        if (!logFile.isEmpty()) {
            process_.setStandardOutputFile(logFile);
            process_.setStandardErrorFile(logFile, QIODevice::Append);
        } else {
            process_.setStandardErrorFile(QProcess::nullDevice());
        }
        process_.start(program, args);
        return process_.waitForStarted(5000);
    }
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }
    void write(const QByteArray& line) {
        process_.write(line + "\n");
        process_.waitForBytesWritten(1000);
    }
    // The next line, or empty after `ms`.
    QByteArray readLine(int ms) {
        const auto limit = Clock::now() + std::chrono::milliseconds(ms);
        while (!process_.canReadLine() && Clock::now() < limit && running()) process_.waitForReadyRead(20);
        return process_.canReadLine() ? process_.readLine().trimmed() : QByteArray();
    }
    // SIGTERM, then SIGKILL; by its own pid.
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

private:
    QProcess process_;
};

// tests/jack_midi_sender: a JACK client with one MIDI output port, "<name>:out".
class Sender {
public:
    explicit Sender(QString name) : name_(std::move(name)) {}
    QString port() const { return name_ + QStringLiteral(":out"); }
    bool start() {
        child_.stop();
        return child_.start(QStringLiteral(JACK_SENDER), {name_}) && child_.readLine(5000) == "ready";
    }
    void stop() { child_.stop(); }
    // What a command printed: "at" (note-on times, steady_clock ns) and "sent" lines; nothing if
    // it did not answer "ok".
    struct Answer {
        std::vector<std::int64_t> at, sent;
        std::vector<std::size_t> late;  // note-ons the sender put out after their frame
    };
    std::optional<Answer> command(const QByteArray& line) {
        if (!child_.running()) return std::nullopt;
        child_.write(line);
        Answer a;
        for (;;) {
            const QByteArray answer = child_.readLine(3000);
            if (answer.startsWith("at ")) {
                a.at.push_back(answer.mid(3).toLongLong());
            } else if (answer.startsWith("late ")) {
                a.late.push_back(answer.mid(5).toULongLong());
            } else if (answer.startsWith("sent ")) {
                a.sent.push_back(answer.mid(5).toLongLong());
            } else if (answer == "ok") {
                return a;
            } else {
                return std::nullopt;
            }
        }
    }
    // One note held 50 ms, at an exact frame 50 ms from now: its note-on frame's time and when
    // the sender's period handed it over.
    struct Note {
        std::int64_t at = 0, sent = 0;
    };
    std::optional<Note> note(int key) {
        const auto a = command("note " + QByteArray::number(key) + " 50");
        if (!a || a->at.size() != 1 || a->sent.size() != 1) return std::nullopt;
        return Note{a->at.front(), a->sent.front()};
    }

private:
    QString name_;
    Child child_;
};

// FluidSynth's own program with its JACK MIDI input and its PulseAudio driver. `-i` alone would
// have it exit at once and `-s` opens a TCP shell; its shell reads a pipe that stays open instead.
class FluidProgram {
public:
    static QString exe() { return QStandardPaths::findExecutable(QStringLiteral("fluidsynth")); }
    bool start(int periodSize, int periods, double rate, QString* why) {
        const QString log = QDir::temp().filePath(QStringLiteral("bench_midi_in-fluidsynth-%1.log").arg(getpid()));
        QFile::remove(log);
        const QStringList args{QStringLiteral("-q"), QStringLiteral("-a"), QStringLiteral("pulseaudio"),
                               QStringLiteral("-m"), QStringLiteral("jack"), QStringLiteral("-z"),
                               QString::number(periodSize), QStringLiteral("-c"), QString::number(periods),
                               QStringLiteral("-r"), QString::number(rate, 'f', 0), kFluidR3};
        if (!child_.start(exe(), args, log)) {
            *why = QStringLiteral("fluidsynth did not start");
            return false;
        }
        // Its MIDI port appears, then it is left to finish its start.
        const QString lsp = QStandardPaths::findExecutable(QStringLiteral("jack_lsp"));
        const auto limit = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < limit && child_.running()) {
            const auto run = testing::runProgram(lsp, {}, std::chrono::seconds(5));
            for (const QString& line : run.output.split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("fluidsynth-midi:"))) {
                    port_ = line.trimmed();
                    settle();
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        *why = QStringLiteral("fluidsynth's JACK MIDI port did not appear: %1").arg(QString::fromLocal8Bit(f.readAll().right(400)));
        stop();
        return false;
    }
    bool connectFrom(const QString& port) {
        const QString connect = QStandardPaths::findExecutable(QStringLiteral("jack_connect"));
        return testing::runProgram(connect, {port, port_}, std::chrono::seconds(5)).ok();
    }
    void stop() { child_.stop(); }
    bool running() const { return child_.running(); }

private:
    // Until it uses less than half a core over 200 ms (at most 15 s): a start that still reads the
    // SoundFont beside the dummy JACK server is what stalls that server. (Running, its PulseAudio
    // driver alone takes about a fifth of a core.)
    void settle() {
        const auto limit = Clock::now() + std::chrono::seconds(15);
        double last = cpuOf(child_.pid());
        while (Clock::now() < limit && child_.running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const double now = cpuOf(child_.pid());
            if (now - last < 0.1) return;
            last = now;
        }
    }
    Child child_;
    QString port_;
};

// ---------------------------------------------------------------------------------------------

// How our side plays what comes in: as the program does (what MidiInput::start installs: its
// handler and release, each message placed at the time it was played, a constant lead later: a
// render and 0.5 ms); the same with the margin it had until 4 January (a render and 1 ms), by
// stamping each message 0.5 ms after its time; or each note sent at once, applied at the start of
// the next slice as a key of the window's own keyboard is.
enum Mode { kStamped, kScoreLead, kAtOnce, kModes };
const char* const kModeLabel[kModes] = {"ours (the program)", "ours, a 1 ms margin", "ours, sent at once"};
// A render and 3 ms less what MIDI input leaves out, against a render and 1 ms.
constexpr std::int64_t kLongerNs = midi::MidiInput::kLeadNotNeededNs - 2'000'000;

class Listener {
public:
    void start() {
        MidiInputService::instance().start(
            {makeJackMidiInput()}, {false, {QStringLiteral("sender")}},
            [this](const MidiInputEvent& e) {
                received_.fetch_add(1);
                if ((e.message.bytes[0] & 0xF0) == 0x90) {
                    const auto now = Clock::now().time_since_epoch();
                    std::lock_guard lock(mutex_);
                    delivered_.push_back(double(std::chrono::nanoseconds(now).count() - e.ns) / 1e6);
                }
                switch (mode_.load()) {
                    case kAtOnce: sendAtOnce(e); break;
                    case kScoreLead: {
                        MidiInputEvent later = e;
                        later.ns += kLongerNs;
                        input_.handle(later);
                        break;
                    }
                    default: input_.handle(e); break;
                }
            },
            [this](int source) { input_.release(source); });
    }
    void stop() { MidiInputService::instance().stop(); }
    bool connectedTo(const QString& port) const { return MidiInputService::instance().connected().contains(port); }
    void setMode(Mode mode) { mode_ = mode; }
    int received() const { return received_.load(); }
    // For each note-on since the last call: from its frame's time to the handler, in ms.
    std::vector<double> takeDelivered() {
        std::lock_guard lock(mutex_);
        return std::exchange(delivered_, {});
    }

private:
    static void sendAtOnce(const MidiInputEvent& e) {
        const std::uint8_t* b = e.message.bytes;
        const int kind = b[0] & 0xF0;
        if (kind != 0x90 && kind != 0x80) return;
        MidiOutputService::instance().shortMessage(midi::openHandle(), kind + 256u * b[1] + 65536u * b[2]);
    }
    midi::MidiInput input_;
    std::atomic<Mode> mode_{kStamped};
    std::atomic<int> received_{0};
    std::mutex mutex_;
    std::vector<double> delivered_;
};

struct RunFigures {
    int found = 0;
    double offset = NAN;  // the mean from a note-on's time to its onset at the monitor (timeOfFrame)
    double median = NAN, p90 = NAN, p99 = NAN, max = NAN;
    double latestDelivery = NAN;  // ours: the latest note-on's arrival at the handler after its frame time
    long steps = -1;              // ours: steps of the stream's timeline the clock followed meanwhile
    std::vector<double> signedResiduals;  // ms, in the order played
    double pacePpm = 0;                   // the recording's pace against its nominal rate
};

// Frames of the recording a second of the monotonic clock: the slope of a line fitted through
// the blocks' arrivals. A null sink's pace is not its nominal rate: its timer rounds each chunk it
// plays to the microsecond, and here it played 1000-4500 ppm fast, more with more streams on it.
double recordedFramesPerSecond(const testing::CapturedFrames& recording) {
    const auto blocks = recording.blocks();
    if (blocks.size() < 32) return kRate;
    const auto t0 = blocks.front().arrived;
    std::vector<double> seconds, frames;
    for (const auto& b : blocks) {
        seconds.push_back(std::chrono::duration<double>(b.arrived - t0).count());
        frames.push_back(double(b.firstFrame));
    }
    const double rate = an::fitLine(seconds, frames).slope;
    return rate > 0 && std::fabs(rate / kRate - 1) < 0.01 ? rate : kRate;
}

// Each note of a run found in the recording by its attack, its onset in the recording's frames
// set against its note-on time (in frames at the recording's own pace, which is what is heard):
// what is left once one constant offset is taken away.
RunFigures analyseRun(const testing::CapturedFrames& recording, const std::vector<std::int64_t>& at,
                      const std::vector<float>& tmpl) {
    RunFigures f;
    const std::vector<float> mono = recording.samples();
    const long start = an::firstAbove(mono, 1e-4);
    if (start < 0 || at.empty()) return f;
    const long first = an::bestMatch(mono, tmpl, start - 64, start + kRate / 10);
    const double pace = recordedFramesPerSecond(recording);
    f.pacePpm = (pace / kRate - 1) * 1e6;
    std::vector<double> off;  // frames
    std::vector<double> toEar;
    for (std::size_t k = 0; k < at.size(); ++k) {
        const double due = double(at[k] - at[0]) * pace / 1e9;
        const long expected = first + std::lround(due);
        const long onset = an::bestMatch(mono, tmpl, expected - kSearchFrames, expected + kSearchFrames);
        if (onset < 0) continue;
        off.push_back(double(onset) - due);
        toEar.push_back(ms(recording.timeOfFrame(std::size_t(onset)) - atNs(at[k])));
    }
    f.found = int(off.size());
    if (off.size() < 2) return f;
    double mean = 0;
    for (double o : off) mean += o;
    mean /= double(off.size());
    std::vector<double> residual;
    for (double o : off) {
        f.signedResiduals.push_back((o - mean) * 1000.0 / pace);
        residual.push_back(std::fabs(f.signedResiduals.back()));
    }
    f.offset = pct(toEar, 0.5);
    f.median = pct(residual, 0.5);
    f.p90 = pct(residual, 0.9);
    f.p99 = pct(residual, 0.99);
    f.max = pct(residual, 1.0);
    return f;
}

// ---------------------------------------------------------------------------------------------

// Everything the measurements play through. Sound first, JACK last: the dummy JACK server, run
// without real-time scheduling, can stall for good when the machine is busy while it runs (a
// client not finished in time, "JackEngine::XRun ... was not finished" in its log, repeated), and
// starting the PulseAudio server and reading the SoundFont are the busiest moments of the run.
class Rig {
public:
    Rig(int period, int outputFrames) : period_(period), outputFrames_(outputFrames) {}
    ~Rig() { stopJack(); }

    bool startSound(QString* why) {
        if (!pulse_.start(why) || !pulse_.keepSinkAwake(why)) return false;
        BuiltinSynthDevice::Options options;
        options.soundFont = kFluidR3;
        options.audio.order = {AudioBackend::PulseAudio};
        if (outputFrames_ > 0) options.audio.pulsePeriodFrames = options.audio.pulseLongestPeriodFrames = outputFrames_;
        device_ = std::make_shared<BuiltinSynthDevice>(options);
        device_->synth();
        MidiOutputService::instance().configure(device_, {});
        if (!OpenMidiDevice(-1)) {
            *why = QStringLiteral("the built-in synthesizer did not open");
            return false;
        }
        ControlChange(0, 91, 0);  // dry, so that silence comes soon after each note
        ControlChange(0, 93, 0);
        if (!recorder_.start(why, 64)) return false;
        return true;
    }

    bool startJack(QString* why) {
        if (!jack_.start(period_, why)) return false;
        if (!ours_.start() || !feed_.start()) {
            *why = QStringLiteral("jack_midi_sender did not start");
            return false;
        }
        listener_.start();
        waitUntil([&] { return listener_.connectedTo(ours_.port()); }, 5000);
        if (!listener_.connectedTo(ours_.port())) {
            *why = QStringLiteral("our input did not connect to %1").arg(ours_.port());
            return false;
        }
        return true;
    }

    void stopJack() {
        listener_.stop();
        fluid_.stop();
        feed_.stop();
        ours_.stop();
        jack_.stop();
    }

    // After a note never came: the server stalled (or a client fell out of its graph). Everything
    // on JACK starts again, a bounded number of times in one run.
    bool restartJack(const char* where) {
        const int stalls = jack_.log().count(QStringLiteral("was not finished"));
        if (++restarts_ > kMostRestarts) {
            std::printf("JACK: notes stopped coming (%s) and %d restarts are spent; giving up\n", where, kMostRestarts);
            return false;
        }
        std::printf("JACK: notes stopped coming (%s; the server's log has %d \"client was not finished\" lines): "
                    "restarting the server, restart %d of at most %d\n", where, stalls, restarts_, kMostRestarts);
        std::fflush(stdout);
        stopJack();
        QString why;
        if (!startJack(&why)) {
            std::printf("JACK: restart failed: %s\n", qPrintable(why));
            return false;
        }
        return true;
    }

    // Waits until the last 200 ms of the recording are below −60 dBFS.
    bool waitForSilence(int timeoutMs = 5000) {
        const std::size_t window = kRate / 5;
        bool quiet = false;
        waitUntil([&] {
            const std::size_t n = recorder_.frames();
            quiet = n > window && an::peak(recorder_.samples(n - window, window)) < kMinus60Dbfs;
            return quiet;
        }, timeoutMs);
        return quiet;
    }

    // A note from `sender`, found at the monitor: from its note-on's frame to its first sample
    // above −60 dBFS, the frame's time being its 64-frame block's arrival less the frames after it
    // in the block (as bench_audio's key to ear; nothing else is taken off, so the monitor's own
    // delivery is in every row alike).
    struct Heard {
        enum Kind { Yes, Silent, NoAnswer, ClockOff, NotQuiet } kind = NoAnswer;
        double fromFrame = NAN;     // from the note-on frame's time
        double fromHandOver = NAN;  // from the start of the period that handed it over
        double handOver = NAN;      // that start less the frame's time
    };
    Heard noteToEar(Sender& sender, int key, const std::function<void()>& silence, std::mt19937& random) {
        Heard h;
        if (!waitForSilence()) {
            h.kind = Heard::NotQuiet;
            silence();
            return h;
        }
        recorder_.clear();
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 6000));
        const auto asked = Clock::now();
        const auto n = sender.note(key);
        if (!n) return h;
        long onset = -1;
        std::size_t scanned = 0;
        waitUntil([&] {
            const std::size_t frames = recorder_.frames();
            const long i = an::firstAbove(recorder_.samples(scanned, frames - scanned), kMinus60Dbfs);
            if (i >= 0) onset = long(scanned) + i;
            scanned = frames;
            return onset >= 0;
        }, 1100);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        silence();
        // The sender places the note 50 ms after the frame it reads as now. Far from that, the
        // dummy server's frame count has fallen behind the clock (its cycles stalled for a
        // while) and the note's frame time is not when it was played.
        const double ahead = ms(atNs(n->at) - asked);
        if (ahead < 0.0 || ahead > 100.0) {
            h.kind = Heard::ClockOff;
            return h;
        }
        if (onset < 0) {
            h.kind = Heard::Silent;
            return h;
        }
        h.kind = Heard::Yes;
        const auto heard = recorder_.timeOfFrame(std::size_t(onset));
        h.fromFrame = ms(heard - atNs(n->at));
        h.fromHandOver = ms(heard - atNs(n->sent));
        h.handOver = double(n->sent - n->at) / 1e6;
        return h;
    }

    // The run: `run 16 60 NOTE` from `sender`, recorded to its end.
    std::optional<RunFigures> run(Sender& sender, const std::vector<float>& tmpl) {
        waitForSilence();
        recorder_.clear();
        const auto a = sender.command("run " + QByteArray::number(kRunNotes) + " " + QByteArray::number(kRunSpacingMs) +
                                      " " + QByteArray::number(kRunNote));
        if (!a || a->at.size() != std::size_t(kRunNotes)) return std::nullopt;
        if (!a->late.empty()) {  // the sender's own lateness would be counted as ours
            std::fprintf(stderr, "run left out: the sender put out %zu notes late\n", a->late.size());
            return std::nullopt;
        }
        std::this_thread::sleep_until(atNs(a->at.back()) + std::chrono::milliseconds(400));
        return analyseRun(recorder_, a->at, tmpl);
    }

    int period_;
    int outputFrames_;  // our stream's requests fixed at this; 0: the program's settings
    int restarts_ = 0;
    testing::PrivatePulseServer pulse_{QStringLiteral("bench_midi_in")};
    testing::MonitorRecorder recorder_;
    std::shared_ptr<BuiltinSynthDevice> device_;
    testing::PrivateJackServer jack_{QStringLiteral("muyechan-bench-midi-in")};
    Sender ours_{QStringLiteral("sender")};        // our input listens to it by name
    Sender feed_{QStringLiteral("fluid-feed")};    // FluidSynth's; not a name ours listens to
    Listener listener_;
    FluidProgram fluid_;
};

struct Options {
    bool quick = false;
    int period = 128;
    int outputFrames = 0;
    int rounds = 5;
};

// One row of the note-to-ear table: what was heard, and what was left out and why.
struct EarRow {
    Stats fromFrame, fromHandOver;
    int silent = 0, clockOff = 0, notQuiet = 0, noAnswer = 0;
    // Whether the path still plays (else the JACK side is looked at).
    bool add(const Rig::Heard& h) {
        switch (h.kind) {
            case Rig::Heard::Yes:
                fromFrame.add(h.fromFrame);
                fromHandOver.add(h.fromHandOver);
                return true;
            case Rig::Heard::ClockOff: ++clockOff; return true;
            case Rig::Heard::NotQuiet: ++notQuiet; return true;
            case Rig::Heard::Silent: ++silent; return false;
            case Rig::Heard::NoAnswer: ++noAnswer; return false;
        }
        return false;
    }
    std::string leftOut() const {
        char buf[200];
        std::snprintf(buf, sizeof buf, "left out: %d not heard, %d with the JACK frame time far off, %d not silent "
                      "before, %d unanswered", silent, clockOff, notQuiet, noAnswer);
        return buf;
    }
};

struct Results {
    EarRow ours[kModes], fluid;
    Stats delivered;  // our input: note-on frame time to the handler, ms
    Stats handOver;   // the sender's hand-over less the note's frame time, ms
    std::vector<RunFigures> runs[kModes], runFluid;
    bool fluidRan = false;
};

void printRun(const char* label, int take, const RunFigures& f) {
    std::printf("%-24s take %d: %2d of %d notes found; residuals median %.3f, p90 %.3f, p99 %.3f, max %.3f ms; "
                "note-on to onset %.2f ms", label, take, f.found, kRunNotes, f.median, f.p90, f.p99, f.max, f.offset);
    if (!std::isnan(f.latestDelivery)) std::printf("; latest delivery %.2f ms after its frame", f.latestDelivery);
    if (f.steps >= 0) std::printf("; timeline steps %ld", f.steps);
    std::printf("; the sink's pace %+.0f ppm\n", f.pacePpm);
    if (f.p99 > 1.0) {
        // Where it went off: a step shows as a jump, one late note as one.
        std::printf("%-24s residuals in order:", "");
        for (double r : f.signedResiduals) std::printf(" %+.2f", r);
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Ear and timing, the kinds taking turns round by round: ours (stamped and at once alternating
// note by note), then FluidSynth's program started afresh for its turn and stopped after it, so
// that its PulseAudio stream (which asks for a 1.45 ms target) is not on the sink during ours.
bool playRounds(Rig& rig, const Options& o, bool ear, bool timing, Results& r) {
    std::mt19937 random(17);
    const int perRound = o.quick ? 4 : 8;
    const auto woodblock = testing::attackTemplate(kFluidR3, kWoodblock, kRunNote, 100, kTemplateFrames);
    int fluidPeriod = 0, fluidPeriods = 0;
    double fluidRate = 0;
    {
        // The defaults of FluidSynth's PulseAudio driver, which bench_audio's row uses.
        FluidSettingsPtr settings(new_fluid_settings());
        fluid_settings_getint(settings.get(), "audio.period-size", &fluidPeriod);
        fluid_settings_getint(settings.get(), "audio.periods", &fluidPeriods);
        fluid_settings_getnum(settings.get(), "synth.sample-rate", &fluidRate);
    }
    const bool haveFluid = !FluidProgram::exe().isEmpty();
    if (!haveFluid) std::printf("FluidSynth's program is not installed (fluidsynth): its rows are left out\n");
    auto keepDelivered = [&] {
        for (double d : rig.listener_.takeDelivered()) r.delivered.add(d);
    };

    auto keep = [&](EarRow& row, const Rig::Heard& h) {
        if (h.kind == Rig::Heard::Yes) r.handOver.add(h.handOver);
        return row.add(h);
    };
    auto oursSilence = [] { ControlChange(0, 120, 0); };
    // A first note that is not counted: the stream wakes from its pause and a preset is read.
    // Its coming also shows that the JACK server still runs.
    auto oursAlive = [&](int program) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            ProgramChange(0, 0, std::int16_t(program));
            rig.listener_.setMode(kStamped);
            const int before = rig.listener_.received();
            if (rig.ours_.command("run 1 100 60")) waitUntil([&] { return rig.listener_.received() > before; }, 1000);
            if (rig.listener_.received() > before) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                oursSilence();
                rig.listener_.takeDelivered();
                return true;
            }
            if (!rig.restartJack("our input, warm-up note")) return false;
        }
        return false;
    };

    for (int round = 0; round < o.rounds; ++round) {
        std::printf("round %d of %d\n", round + 1, o.rounds);
        std::fflush(stdout);
        if (ear) {
            if (!oursAlive(kPiano)) return false;
            for (int i = 0; i < kModes * perRound; ++i) {
                const Mode mode = Mode(i % kModes);
                rig.listener_.setMode(mode);
                const bool playing = keep(r.ours[mode], rig.noteToEar(rig.ours_, 60 + i % 12, oursSilence, random));
                keepDelivered();
                if (!playing && !oursAlive(kPiano)) return false;
            }
        }
        if (timing) {
            if (!oursAlive(kWoodblock)) return false;
            // The null sink's pace against the monotonic clock moves by some 2000 ppm while
            // FluidSynth's 1.45 ms stream is on it (the previous round's turn), and the stream's
            // clock takes about a second to follow it back: the runs wait for that, short of the
            // three idle seconds after which the stream pauses.
            if (round > 0 && haveFluid) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            for (int m = 0; m < kModes; ++m) {
                const Mode mode = Mode(m);
                rig.listener_.setMode(mode);
                const auto stepsBefore = rig.device_->engine()->clockSteps();
                auto f = rig.run(rig.ours_, woodblock);
                if (!f || f->found < kRunNotes) {
                    if (!oursAlive(kWoodblock)) return false;
                    rig.listener_.setMode(mode);
                    f = rig.run(rig.ours_, woodblock);
                }
                const auto delivered = rig.listener_.takeDelivered();
                if (!f) continue;
                f->latestDelivery = delivered.empty() ? NAN : *std::max_element(delivered.begin(), delivered.end());
                f->steps = long(rig.device_->engine()->clockSteps() - stepsBefore);
                r.runs[mode].push_back(*f);
                printRun(kModeLabel[mode], round + 1, *f);
            }
            rig.listener_.setMode(kStamped);
        }
        if (!haveFluid) continue;

        // FluidSynth's turn.
        QString why;
        bool started = false;
        for (int attempt = 0; attempt < 2 && !started; ++attempt) {
            started = rig.fluid_.start(fluidPeriod, fluidPeriods, fluidRate, &why) && rig.fluid_.connectFrom(rig.feed_.port());
            if (!started) {
                std::printf("FluidSynth's program: %s\n", qPrintable(why));
                rig.fluid_.stop();
                if (!rig.restartJack("starting FluidSynth's program")) return false;
            }
        }
        if (!started) continue;
        r.fluidRan = true;
        auto fluidSilence = [&] { rig.feed_.command("send B0 78 00"); };
        auto fluidAlive = [&](int program) {
            for (int attempt = 0; attempt < 2; ++attempt) {
                rig.feed_.command("send B0 5B 00");
                rig.feed_.command("send B0 5D 00");
                rig.feed_.command("send C0 " + QByteArray::number(program, 16));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (rig.noteToEar(rig.feed_, 60, fluidSilence, random).kind == Rig::Heard::Yes) return true;
                if (!rig.restartJack("FluidSynth's program, warm-up note")) return false;
                if (!rig.fluid_.start(fluidPeriod, fluidPeriods, fluidRate, &why) || !rig.fluid_.connectFrom(rig.feed_.port())) {
                    return false;
                }
            }
            return false;
        };
        if (ear && fluidAlive(kPiano)) {
            for (int i = 0; i < perRound; ++i) {
                if (!keep(r.fluid, rig.noteToEar(rig.feed_, 60 + i % 12, fluidSilence, random)) && !fluidAlive(kPiano)) break;
            }
        }
        if (timing && fluidAlive(kWoodblock)) {
            if (const auto f = rig.run(rig.feed_, woodblock)) {
                r.runFluid.push_back(*f);
                printRun("FluidSynth's program", round + 1, *f);
            }
        }
        rig.fluid_.stop();
    }
    if (haveFluid) {
        std::printf("FluidSynth's program: fluidsynth -a pulseaudio -m jack -z %d -c %d -r %.0f (its PulseAudio driver's "
                    "defaults, as bench_audio's row)\n", fluidPeriod, fluidPeriods, fluidRate);
    }
    return true;
}

// The idle cost: the output open on the built-in synthesizer (its stream paused once nothing
// sounds) without MIDI input; with the program's MidiInput listening for a source that is not
// there (nothing to connect); and listening to a connected, silent source. In turns.
struct CpuFigures {
    std::vector<double> without, noSource, connected;
    std::vector<double> bareClient;  // a JACK client of the bench's own with an empty callback
    double listingMs = NAN;          // CPU of one listing as the watcher lists, in ms
    std::vector<double> programNoSource, programConnected;  // the program in a process of its own
};

// What any JACK client pays: woken every period to do nothing.
double bareClientCpu(double seconds) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("bench-bare", JackNoStartServer, &status);
    if (!client) return NAN;
    jack_set_process_callback(client, [](jack_nframes_t, void*) { return 0; }, nullptr);
    double load = NAN;
    if (jack_activate(client) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        load = cpuPercentOver(seconds, "a bare JACK client");
        jack_deactivate(client);
    }
    jack_client_close(client);
    return load;
}

// The CPU of one look at the JACK MIDI sources as our input's watcher takes it (every port
// listed, each one's flags read), in ms: averaged over 500 looks.
double listingCpuMs() {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("bench-lister", JackNoStartServer, &status);
    if (!client) return NAN;
    const double c0 = cpuSeconds();
    constexpr int kLooks = 500;
    for (int i = 0; i < kLooks; ++i) {
        const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        for (const char** p = ports; p && *p; ++p) {
            if (jack_port_t* port = jack_port_by_name(client, *p)) (void)jack_port_flags(port);
        }
        if (ports) jack_free(ports);
    }
    const double each = (cpuSeconds() - c0) * 1000.0 / kLooks;
    jack_client_close(client);
    return each;
}

// The program itself, as a user starts it with a keyboard plugged in: `muyechan --audio pulse
// --midi-in NAME` in a process of its own (offscreen, a home of its own), on the same private
// servers; its CPU from /proc once it has settled, over `seconds`. With `sender` it connects to
// the idle sender; with a name that matches nothing it listens for a source that is not there.
double programCpu(const QString& midiIn, double seconds, bool* connected) {
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QStringLiteral(MUYECHAN_EXE), {QStringLiteral("--audio"), QStringLiteral("pulse"),
                                                 QStringLiteral("--midi-in"), midiIn});
    if (!program.waitForStarted(5000)) return NAN;
    const QString lsp = QStandardPaths::findExecutable(QStringLiteral("jack_lsp"));
    const auto limit = Clock::now() + std::chrono::seconds(10);
    *connected = false;
    while (Clock::now() < limit && program.state() == QProcess::Running) {
        const QString out = testing::runProgram(lsp, {QStringLiteral("-c")}, std::chrono::seconds(2)).output;
        if (out.contains(QLatin1String("muyechan-in:in_"))) {
            *connected = true;
            break;
        }
        if (midiIn != QLatin1String("sender")) {
            std::this_thread::sleep_for(std::chrono::seconds(3));  // nothing to connect; its start is done
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Settled: the SoundFont read, the stream paused (it pauses after a moment of silence).
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Each thread's ticks and wake-ups, to say where the time goes.
    auto threads = [&] {
        std::map<QString, std::pair<long long, long long>> t;
        QDir tasks(QStringLiteral("/proc/%1/task").arg(program.processId()));
        for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile st(tasks.filePath(id + QStringLiteral("/stat"))), status(tasks.filePath(id + QStringLiteral("/status")));
            if (!st.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) continue;
            const QByteArray text = st.readAll();
            const int open = text.indexOf('('), close = text.lastIndexOf(')');
            const QList<QByteArray> f = text.mid(close + 2).split(' ');
            long long wakes = 0;
            for (const QByteArray& l : status.readAll().split('\n')) {
                if (l.startsWith("voluntary_ctxt_switches:")) wakes = l.mid(24).trimmed().toLongLong();
            }
            if (f.size() >= 13)
                t[id + QLatin1Char(' ') + QString::fromUtf8(text.mid(open, close - open + 1))] = {f[11].toLongLong() + f[12].toLongLong(), wakes};
        }
        return t;
    };
    std::printf("measuring: the program, --midi-in %s\n", qPrintable(midiIn));
    std::fflush(stdout);
    const auto threads0 = threads();
    const double c0 = cpuOf(program.processId());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double load = 100.0 * (cpuOf(program.processId()) - c0) / std::chrono::duration<double>(Clock::now() - t0).count();
    for (const auto& [name, now] : threads()) {
        const auto before = threads0.count(name) ? threads0.at(name) : std::pair<long long, long long>{0, 0};
        const long long ticks = now.first - before.first, wakes = now.second - before.second;
        if (ticks > 0 || wakes > seconds * 10)
            std::printf("  thread %s: %.2f %%, %.0f wake-ups a second\n", qPrintable(name),
                        100.0 * double(ticks) / double(sysconf(_SC_CLK_TCK)) / seconds, double(wakes) / seconds);
    }
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(3000);
    }
    return load;
}

void measureCpu(Rig& rig, const Options& o, CpuFigures& c) {
    const double seconds = o.quick ? 5.0 : 8.0;
    const auto engine = rig.device_->engine();
    rig.listener_.stop();
    for (int turn = 0; turn < (o.quick ? 1 : 2); ++turn) {
        waitUntil([&] { return engine && engine->paused(); }, 8000);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        c.without.push_back(cpuPercentOver(seconds, "without MIDI input"));
        for (const bool connected : {false, true}) {
            midi::MidiInput input;
            input.start({makeJackMidiInput()}, {false, {connected ? QStringLiteral("sender") : QStringLiteral("not-there")}});
            if (connected) {
                waitUntil([&] { return rig.listener_.connectedTo(rig.ours_.port()); }, 5000);
                if (!rig.listener_.connectedTo(rig.ours_.port())) std::printf("cpu: our input did not connect\n");
            } else {
                MidiInputService::instance().waitForWatch();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            (connected ? c.connected : c.noSource)
                .push_back(cpuPercentOver(seconds, connected ? "listening to a connected source" : "listening, no source"));
            input.stop();
        }
        c.bareClient.push_back(bareClientCpu(seconds));
        std::printf("cpu turn %d: without MIDI input %.2f %%; listening, no source there %.2f %%; listening to a "
                    "connected idle source %.2f %%; a bare JACK client instead %.2f %% (stream %s)\n", turn + 1,
                    c.without.back(), c.noSource.back(), c.connected.back(), c.bareClient.back(),
                    engine && engine->paused() ? "paused" : "running");
        std::fflush(stdout);
    }
    c.listingMs = listingCpuMs();
    // The same in the program as started, with no bench stream or recorder in its process.
    for (int turn = 0; turn < (o.quick ? 1 : 2); ++turn) {
        bool connected = false;
        c.programNoSource.push_back(programCpu(QStringLiteral("not-there"), seconds, &connected));
        c.programConnected.push_back(programCpu(QStringLiteral("sender"), seconds, &connected));
        if (!connected) std::printf("cpu: the program did not connect to the sender\n");
        std::printf("cpu turn %d, the program as started: listening, no source there %.2f %%; listening to a connected "
                    "idle source %.2f %%\n", turn + 1, c.programNoSource.back(), c.programConnected.back());
        std::fflush(stdout);
    }
    rig.listener_.start();
}

const char* verdict(bool met) { return met ? "met" : "OVER BUDGET"; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    QStringList only;
    bool roundsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        bool number = false;
        const int n = a.toInt(&number);
        if (a == QLatin1String("--quick")) {
            o.quick = true;
        } else if (a == QLatin1String("--output-frames") && i + 1 < argc) {
            o.outputFrames = std::max(16, QString::fromLocal8Bit(argv[++i]).toInt());
        } else if (a == QLatin1String("--period") && i + 1 < argc) {
            o.period = std::max(16, QString::fromLocal8Bit(argv[++i]).toInt());
        } else if (number) {
            o.rounds = std::max(1, n);
            roundsGiven = true;
        } else if (a == QLatin1String("ear") || a == QLatin1String("timing") || a == QLatin1String("cpu")) {
            only << a;
        } else {
            std::printf("ignored: %s\n", qPrintable(a));
        }
    }
    if (o.quick && !roundsGiven) o.rounds = 2;
    auto wanted = [&](const char* name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    midi::setErrorPresenter([](const QString& text) { std::printf("MIDI error: %s\n", qPrintable(text)); });
    setSoundFontNoticePresenter([](const QString& text) { std::printf("notice: %s\n", qPrintable(text)); });
    if (!QFileInfo::exists(kFluidR3)) {
        std::printf("FluidR3_GM.sf2 is not installed (fluid-soundfont-gm); the figures need it\n");
        return 1;
    }
    if (!testing::PrivatePulseServer::installed() || !testing::PrivateJackServer::installed()) {
        std::printf("skipped: pulseaudio and jackd (jackd2) are both needed\n");
        return 0;
    }
    std::printf("# bench_midi_in%s: JACK dummy server at 48 kHz, %d-frame periods (%.2f ms); load average %s\n",
                o.quick ? " --quick" : "", o.period, o.period * 1000.0 / kRate, qPrintable(loadAverage()));

    Rig rig(o.period, o.outputFrames);
    QString why;
    if (!rig.startSound(&why)) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    if (!rig.startJack(&why) && !rig.restartJack("start")) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    const auto engine = rig.device_->engine();
    const int lead = engine->scheduleLeadFrames();
    std::printf("our output: %s, %d-frame renders x %d buffers; a score's step is placed %d frames (%.2f ms) behind its time, "
                "a message from MIDI input %.1f ms less\n",
                qPrintable(audioBackendName(engine->backend())), engine->periodFrames(), engine->buffers(), lead,
                lead * 1000.0 / kRate, midi::MidiInput::kLeadNotNeededNs / 1e6);

    Results r;
    if (wanted("ear") || wanted("timing")) {
        section("Note-on to ear, and a run's timing as heard (JACK MIDI in, PulseAudio null sink's monitor)");
        playRounds(rig, o, wanted("ear"), wanted("timing"), r);
    }
    rig.recorder_.stop();
    rig.fluid_.stop();
    CpuFigures cpu;
    if (wanted("cpu")) {
        section("CPU, whole process, percent of one core (nothing played)");
        measureCpu(rig, o, cpu);
    }
    rig.stopJack();

    section("Summary");
    if (wanted("ear")) {
        auto row = [](const char* label, const EarRow& e) {
            std::printf("  %-28s from the frame: %s\n", label, e.fromFrame.line().c_str());
            std::printf("  %-28s from the hand-over: %s\n", "", e.fromHandOver.line().c_str());
            std::printf("  %-28s %s\n", "", e.leftOut().c_str());
        };
        std::printf("note-on to first sample above -60 dBFS at the monitor:\n");
        for (int m = 0; m < kModes; ++m) row(kModeLabel[m], r.ours[m]);
        if (r.fluidRan) row("FluidSynth's program", r.fluid);
        std::printf("  the sender's hand-over less the note's frame time, all notes: %s\n", r.handOver.line().c_str());
        std::printf("  our input, note-on frame time to the handler, all our notes: %s\n", r.delivered.line().c_str());
        const EarRow& program = r.ours[kStamped];
        auto ratio = [&](const char* label, const EarRow& e) {
            std::printf("  ratio of medians, %s / ours (the program): from the frame %.2f, from the hand-over %.2f\n", label,
                        e.fromFrame.median() / program.fromFrame.median(),
                        e.fromHandOver.median() / program.fromHandOver.median());
        };
        if (r.fluidRan) ratio("FluidSynth's program", r.fluid);
        ratio("ours with a 1 ms margin", r.ours[kScoreLead]);
        ratio("ours at once", r.ours[kAtOnce]);
        std::printf("  budget (ours, the program, from the frame) median <= 6 ms: %s; p99 <= 8 ms: %s\n",
                    verdict(program.fromFrame.median() <= 6.0), verdict(program.fromFrame.p(0.99) <= 8.0));
    }
    if (wanted("timing")) {
        auto summary = [](const char* label, const std::vector<RunFigures>& runs, bool budget) {
            std::vector<double> p99, max, latest;
            int met = 0;
            for (const auto& f : runs) {
                p99.push_back(f.p99);
                max.push_back(f.max);
                if (!std::isnan(f.latestDelivery)) latest.push_back(f.latestDelivery);
                met += f.found == kRunNotes && f.p99 <= 1.0;
            }
            std::printf("  %-26s %zu takes; residual p99 median %.3f ms (worst %.3f), max median %.3f ms (worst %.3f)",
                        label, runs.size(), pct(p99, 0.5), pct(p99, 1.0), pct(max, 0.5), pct(max, 1.0));
            if (!latest.empty()) std::printf("; latest delivery median %.2f ms (worst %.2f)", pct(latest, 0.5), pct(latest, 1.0));
            if (budget) std::printf("; budget p99 <= 1 ms: met in %d of %zu takes: %s", met, runs.size(),
                                    verdict(!runs.empty() && met == int(runs.size())));
            std::printf("\n");
        };
        std::printf("a %d-note run at %d ms, onsets against their note-on times less one offset:\n", kRunNotes, kRunSpacingMs);
        for (int m = 0; m < kModes; ++m) summary(kModeLabel[m], r.runs[m], m == kStamped);
        if (r.fluidRan) summary("FluidSynth's program", r.runFluid, false);
    }
    if (wanted("cpu") && !cpu.connected.empty()) {
        auto mean = [](const std::vector<double>& v) {
            double sum = 0;
            for (double x : v) sum += x;
            return v.empty() ? NAN : sum / double(v.size());
        };
        const double w = mean(cpu.connected), wo = mean(cpu.without), none = mean(cpu.noSource), bare = mean(cpu.bareClient);
        std::printf("CPU (mean of the turns) with a connected idle source: %.2f %% (without MIDI input %.2f %%, listening with no source "
                    "there %.2f %%; the input costs %.2f %% at %d cycles a second); budget <= 1 %%: %s\n",
                    w, wo, none, w - wo, kRate / o.period, verdict(w <= 1.0));
        std::printf("  of which: any JACK client woken every period with nothing to do %.2f %% (a bare client, "
                    "%.2f %% over the process without input); the watcher's look at the sources %.3f ms of CPU, "
                    "%d looks a second = %.2f %%\n", bare, bare - wo,
                    cpu.listingMs, int(1000 / MidiInputService::kWatchInterval.count()),
                    cpu.listingMs * 1000.0 / double(MidiInputService::kWatchInterval.count()) / 10.0);
        const double pc = mean(cpu.programConnected), pn = mean(cpu.programNoSource);
        std::printf("the program as started (a process of its own, output paused): with a connected idle source %.2f %%, "
                    "listening with no source there %.2f %%; budget <= 1 %%: %s\n", pc, pn, verdict(pc <= 1.0));
    }
    std::printf("JACK server restarts after a stall: %d; our output's renders at the end %d frames (the stream asks "
                "for longer requests where it keeps running dry); load average at the end %s\n", rig.restarts_,
                engine->periodFrames(), qPrintable(loadAverage()));
    CloseMidiDevice();
    MidiOutputService::instance().reset();
    return 0;
}
