// The score player's clock against a plain re-armed QTimer: a score of 500 steps at 53 ms per
// step, played the way the main window plays — the timeout handler pumps events, reads the next
// token, sounds it (note-off, note-on) and re-arms the timer with the token's wait — into a
// recording device. Lateness is the note-on's arrival against the ideal schedule (start +
// k × 53 ms for step k = 1, 2, …); drift is the lateness of the last step. Both timers run idle and then beside a
// busy-looping process.
//
//   bench_step_timer [steps]      (default 500; the budget applies to the StepTimer rows)
#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/form1_state.h"
#include "midi/midiout.h"
#include "platform/midi/output_service.h"
#include "testing/test_devices.h"
#include "play/fscx.h"
#include "score/notation.h"
#include "score/step_timer.h"

namespace {

constexpr int kTickMs = 53;

struct Figures {
    double driftMs = 0;
    double medianMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
    int steps = 0;
    int overOneMs = 0;  // steps more than 1 ms late
};

// The same handler for both timers; Timer is QTimer or score::StepTimer.
template <class Timer>
Figures perform(const QString& score, testing::RecordingMidiDevice& device) {
    device.clear();
    Form1State s;
    s.BasePitch = 36;
    s.Velocity = 95;
    s.TickInterval = kTickMs;
    s.PlayPos = 1;
    s.NoteInterval = kTickMs;
    Timer timer;
    if constexpr (std::is_same_v<Timer, QTimer>) timer.setSingleShot(false);
    QEventLoop loop;
    int number = 1;
    QObject::connect(&timer, &Timer::timeout, [&] {
        timer.stop();
        QCoreApplication::processEvents();
        const score::Token t = score::readToken(score, s.PlayPos);
        if (!t.hasHead) {
            loop.quit();
            return;
        }
        s.LastKeyCode = t.keyCode;
        play::FSCX(s);
        s.PlayPos = std::int16_t(t.next());
        if (t.number > 0) number = t.number;
        s.NoteInterval = std::int16_t(number * s.TickInterval);
        timer.setInterval(s.NoteInterval);
        timer.start();
    });
    timer.setInterval(s.NoteInterval);
    const auto started = std::chrono::steady_clock::now();
    timer.start();
    loop.exec();

    std::vector<std::chrono::steady_clock::time_point> ons;
    for (const auto& m : device.messages()) {
        if ((m.packed & 0xF0) == 0x90) ons.push_back(m.time);
    }
    Figures f;
    f.steps = int(ons.size());
    if (ons.empty()) return f;
    std::vector<double> late;
    for (std::size_t k = 0; k < ons.size(); ++k) {
        const auto ideal = started + std::chrono::milliseconds(kTickMs) * long(k + 1);
        late.push_back(std::chrono::duration<double, std::milli>(ons[k] - ideal).count());
    }
    f.driftMs = late.back();
    std::vector<double> sorted = late;
    std::sort(sorted.begin(), sorted.end());
    f.medianMs = sorted[sorted.size() / 2];
    f.p99Ms = sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * 0.99))];
    f.maxMs = sorted.back();
    f.overOneMs = int(std::count_if(late.begin(), late.end(), [](double ms) { return ms > 1.0; }));
    return f;
}

void report(const char* timer, const char* load, const Figures& f, bool budgeted, bool* pass) {
    const bool ok = f.driftMs <= 1.0 && f.medianMs <= 1.0 && f.p99Ms <= 2.0;
    if (budgeted && !ok) *pass = false;
    std::printf("%-10s %-6s %5d %10.3f %10.3f %10.3f %10.3f %6d  %s\n", timer, load, f.steps,
                f.driftMs, f.medianMs, f.p99Ms, f.maxMs, f.overOneMs,
                budgeted ? (ok ? "within budget" : "OVER BUDGET") : "");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int steps = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 500;

    auto device = std::make_shared<testing::RecordingMidiDevice>();
    platform::MidiOutputService::instance().configure(device, {});
    midi::setErrorPresenter([](const QString& text) {
        std::fprintf(stderr, "MIDI error: %s\n", qPrintable(text));
    });
    if (!OpenMidiDevice(-1)) return 2;

    // One note per step, each one tick long, climbing through the middle register.
    const QString heads = QStringLiteral("SDFGHJK");
    QString score;
    for (int k = 0; k < steps; ++k) score += heads.at(k % heads.size()) + QStringLiteral("1");

    std::printf("%d steps at %d ms; lateness against start + k x %d ms, in ms\n", steps,
                kTickMs, kTickMs);
    std::printf("%-10s %-6s %5s %10s %10s %10s %10s %6s\n", "timer", "load", "steps", "drift",
                "median", "p99", "max", ">1 ms");
    bool pass = true;
    for (const bool loaded : {false, true}) {
        QProcess busy;
        if (loaded) {
            busy.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (!busy.waitForStarted()) return 2;
        }
        const char* load = loaded ? "busy" : "idle";
        report("QTimer", load, perform<QTimer>(score, *device), false, &pass);
        report("StepTimer", load, perform<score::StepTimer>(score, *device), true, &pass);
        if (loaded) {
            busy.kill();
            busy.waitForFinished();
        }
    }
    CloseMidiDevice();
    platform::MidiOutputService::instance().reset();
    return pass ? 0 : 1;
}
