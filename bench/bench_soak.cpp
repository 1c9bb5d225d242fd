// An hour of playing: the main window plays a record by automatic performance over and over, the
// recorder records all of it, and an on-screen key is pressed every two seconds, through the
// built-in synthesizer on a PulseAudio server of the bench's own (the clock-paced null device
// where PulseAudio is not installed). Every ten seconds it notes the resident memory, the open
// file descriptors and the stream's underruns (steps of its timeline). After the first minute
// (the SoundFont's presets read, the caches warm) none of them may grow: memory by at most 2 MB,
// descriptors not at all (the fewest of the last minute's looks against the look at one minute),
// underruns no faster than in the first minute.
//
//   bench_soak [minutes]      (default 60; SOAK_MINUTES sets it too)
//
// Underruns come one by one, so the first minute's count is a small sample: after it, their rate
// may exceed the first minute's by three standard deviations of that count (Poisson: three times
// its square root, a minute) before the budget counts as missed.
//
// Exit 1 when memory or descriptors grew beyond that; exit 2 when only the underruns came more
// often. .ci/run takes 2 as a warning: on a shared machine the underruns follow whatever else
// runs there, which says nothing of the program.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "app/form1.h"
#include "app/recorder_panel.h"
#include "controls/recorder_control.h"
#include "midi/midiout.h"
#include "platform/audio/audio_driver.h"
#include "platform/audio/audio_engine.h"
#include "platform/midi/output_service.h"
#include "platform/synth/builtin_synth.h"
#include "platform/ui/message_box.h"
#include "platform/ui/single_instance.h"
#include "score/step_timer.h"
#include "testing/pulse_test_server.h"
#include "ui/file_list_box.h"
#include "ui/image_widget.h"
#include "ui/key_widget.h"
#include "ui/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The descriptors kept open, and the threads. Every Qt thread holds one descriptor of its own
// (its event loop's eventfd), and the thread pools (the raster engine's, the take's mirror
// saving) start threads when there is work and let them go after 30 s idle: a look a minute in
// may fall in a quieter moment than the last minute's, one thread and one descriptor fewer (20 at
// one minute, 21 at the end, in one five-minute run). So the descriptors are judged beyond one a
// thread. The least of three looks 100 ms apart: threads of the program's own open a file or a
// socket for a moment.
struct Descriptors {
    int open = 0;
    int threads = 0;
    int beyondThreads() const { return open - threads; }
};
Descriptors openDescriptors() {
    Descriptors least{INT_MAX, 0};
    for (int look = 0; look < 3; ++look) {
        if (look > 0) QTest::qWait(100);
        const Descriptors d{int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size()),
                            int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs).size())};
        if (d.beyondThreads() < least.beyondThreads()) least = d;
    }
    return least;
}

// What the descriptors are (their links), printed when they grew.
QString describeDescriptors() {
    QStringList kinds;
    for (const QString& e : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System)) {
        char link[256] = {};
        const QByteArray path = QByteArrayLiteral("/proc/self/fd/") + e.toLatin1();
        if (::readlink(path.constData(), link, sizeof link - 1) < 0) continue;
        // anon_inode:[eventfd] keeps its kind; socket:[1234] and pipe:[1234] lose their inode.
        const QString target = QString::fromLocal8Bit(link);
        kinds << (target.startsWith(QLatin1String("anon_inode:")) ? target : target.section(QLatin1Char('['), 0, 0));
    }
    kinds.sort();
    return kinds.join(QLatin1Char(' '));
}

struct Sample {
    double minute;
    double rssMb;
    Descriptors fds;
    std::uint64_t underruns;
    QString fdKinds;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    double minutes = qEnvironmentVariableIsSet("SOAK_MINUTES") ? qEnvironmentVariable("SOAK_MINUTES").toDouble() : 60;
    if (argc > 1) minutes = std::atof(argv[1]);
    minutes = std::max(minutes, 1.5);
    QTemporaryDir dir;
    ui::paths::setForTesting(dir.path(), dir.path());
    QFile::copy(QStringLiteral(":/genmidi.txt"), dir.filePath(QStringLiteral("genmidi.txt")));
    platform::setSingleInstanceLockPath(dir.filePath(QStringLiteral("muyechan.lock")));
    int messages = 0;
    platform::setMessagePresenter([&](const QString& text, const QString&) {
        ++messages;
        std::printf("message: %s\n", qPrintable(text));
    });

    std::unique_ptr<testing::PrivatePulseServer> pulse;
    platform::AudioEngine::Options audio;
    audio.pauseWhenIdle = false;
    if (testing::PrivatePulseServer::installed()) {
        pulse = std::make_unique<testing::PrivatePulseServer>();
        QString why;
        if (pulse->start(&why) && pulse->keepSinkAwake(&why)) {
            audio.order = {platform::AudioBackend::PulseAudio};
        } else {
            std::printf("PulseAudio did not start (%s): the null device\n", qPrintable(why));
            pulse.reset();
        }
    }
    if (!pulse) audio.driver = platform::AudioEngine::Options::Driver::Null;
    auto engine = std::make_shared<platform::AudioEngine>(audio);
    platform::BuiltinSynthDevice::Options synth;
    synth.engine = engine;
    platform::MidiOutputService::instance().configure(platform::makeBuiltinSynth(synth), {});

    // A record of about half a minute, played again and again.
    QDir().mkpath(ui::paths::recordFolder());
    {
        QFile record(ui::paths::recordFolder() + QStringLiteral("/记录1.txt"));
        if (!record.open(QIODevice::WriteOnly)) return 2;
        record.write(QByteArray("Q") + QByteArray("S4S4G4G4H4H4G8F4F4D4D4S8G4G4F4F4D4D4S8").repeated(3) + "Q\r\n");
    }

    Form1 form;
    form.endProgram = [] {};
    if (!form.load()) return 2;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 2;
    form.MMC->useEngine(engine);
    QWindow* win = form.windowHandle();
    const auto click = [&](QWidget* w) { QTest::mouseClick(win, Qt::LeftButton, {}, w->mapTo(&form, w->rect().center())); };
    std::printf("sound through %s; %.1f minutes\n", qPrintable(platform::audioBackendName(engine->backend())), minutes);

    click(form.yplz);      // 录音机开
    click(form.Image1[3]);  // 录音
    const auto playRecord = [&] {
        click(form.Command2);  // 自动演奏
        const auto items = form.File1->findItems(QStringLiteral("记录1.txt"), Qt::MatchExactly);
        if (items.isEmpty()) return;
        const QRect r = form.File1->visualItemRect(items.first());
        QTest::mouseClick(win, Qt::LeftButton, {}, form.File1->viewport()->mapTo(&form, r.center()));
    };

    std::vector<Sample> samples;
    const auto start = Clock::now();
    auto nextSample = start;
    int presses = 0, plays = 0;
    for (;;) {
        const double minute = std::chrono::duration<double>(Clock::now() - start).count() / 60;
        if (!form.Timer3->isEnabled()) {
            if (form.st.AutoPlayMode) click(form.Command2);  // 停止演奏: back to idle
            playRecord();
            ++plays;
        }
        // A key pressed with the mouse while the score plays.
        ui::KeyWidget* key = form.Picture1[20 + presses % 12];
        const QPoint at = key->mapTo(&form, key->rect().center());
        QTest::mousePress(win, Qt::LeftButton, {}, at);
        QTest::qWait(150);
        QTest::mouseRelease(win, Qt::LeftButton, {}, at);
        ++presses;
        // Every look at the same moment of a press's cycle, the last one too: 1.85 s after a
        // release the take's mirror may be saving what the press wrote.
        const bool last = minute >= minutes;
        if (Clock::now() >= nextSample || last) {
            samples.push_back({last ? minutes : minute, residentMb(), openDescriptors(), engine->clockSteps(),
                               describeDescriptors()});
            if (qEnvironmentVariableIsSet("SOAK_TRACE")) {
                std::printf("%.2f min: %d descriptors, %d threads: %s\n", samples.back().minute, samples.back().fds.open,
                            samples.back().fds.threads, qPrintable(samples.back().fdKinds));
                std::fflush(stdout);
            }
            nextSample += std::chrono::seconds(10);
        }
        if (last) break;
        QTest::qWait(1850);
    }
    click(form.Image1[2]);  // 停止
    const long recordedMs = form.MMC->Length();

    // The first minute is the warm-up; from there on nothing may grow.
    const auto atMinute = std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.minute >= 1.0; });
    const Sample& first = atMinute != samples.end() ? *atMinute : samples.front();
    const Sample& last = samples.back();
    double peakRss = first.rssMb;
    int peakFds = first.fds.beyondThreads();
    const Sample* peakAt = &first;
    // A leak keeps what it opened: the fewest descriptors of the last minute's looks is what
    // stayed open, where one look may have fallen on a moment a thread held one more.
    int lastMinuteFds = last.fds.beyondThreads();
    for (auto it = atMinute; it != samples.end(); ++it) {
        peakRss = std::max(peakRss, it->rssMb);
        if (it->fds.beyondThreads() > peakFds) {
            peakFds = it->fds.beyondThreads();
            peakAt = &*it;
        }
        if (it->minute >= last.minute - 1.0) lastMinuteFds = std::min(lastMinuteFds, it->fds.beyondThreads());
    }
    const double firstRate = double(first.underruns) / std::max(first.minute, 1e-9);
    const double laterRate = double(last.underruns - first.underruns) / std::max(last.minute - first.minute, 1e-9);
    std::printf("%d plays, %d key presses, %.1f min recorded, %d messages\n", plays, presses, recordedMs / 60000.0, messages);
    std::printf("resident memory: %.1f MB at 1 min, %.1f MB at the end, peak %.1f MB: %+.1f MB (budget +2 MB)\n",
                first.rssMb, last.rssMb, peakRss, peakRss - first.rssMb);
    std::printf("file descriptors: %d with %d threads at 1 min, %d with %d at the end; beyond one a thread %d at "
                "1 min, peak %d, the fewest in the last minute %d (budget: no growth)\n",
                first.fds.open, first.fds.threads, last.fds.open, last.fds.threads, first.fds.beyondThreads(), peakFds,
                lastMinuteFds);
    if (peakFds > first.fds.beyondThreads()) {
        std::printf("  at 1 min: %s\n  at the peak (%.1f min): %s\n", qPrintable(first.fdKinds), peakAt->minute,
                    qPrintable(peakAt->fdKinds));
    }
    // Three standard deviations of the first minute's count, as a rate; at least one a minute.
    const double noise = 3.0 * std::sqrt(std::max(double(first.underruns), 1.0)) / std::max(first.minute, 1e-9);
    std::printf("underruns: %.2f a minute in the first minute (%llu), %.2f a minute after it (budget: at most %.2f, "
                "the first minute's rate and three standard deviations of its count)\n",
                firstRate, static_cast<unsigned long long>(first.underruns), laterRate, firstRate + noise);
    const bool memoryMet = peakRss - first.rssMb <= 2.0;
    const bool fdsMet = lastMinuteFds <= first.fds.beyondThreads();
    const bool underrunsMet = laterRate <= firstRate + noise;
    std::printf("memory %s, descriptors %s, underruns %s\n", memoryMet ? "met" : "MISSED", fdsMet ? "met" : "MISSED",
                underrunsMet ? "met (no more often than in the first minute)"
                             : "MISSED (more often than in the first minute)");

    click(form.yplz);  // 录音机关: the take goes
    CloseMidiDevice();
    platform::MidiOutputService::instance().reset();
    platform::releaseSingleInstance();
    if (!memoryMet || !fdsMet) return 1;
    return underrunsMet ? 0 : 2;
}
