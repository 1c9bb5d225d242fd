// Saving a long recording while the window goes on. A take of the given length (default one
// hour: 48 kHz stereo 16-bit, 691 MB) is recorded through the main window on an offline engine,
// then saved twice per round, side by side: by the recorder's 保存 icon (the copy on a worker)
// and by the same copy called on the UI thread, as it was done before. Meanwhile a thread posts
// a key press to the window every 10 ms, stamped; the figure is how long each waited before the
// UI thread handled it, and the longest gap between two turns of the event loop.
//
//   bench_recorder_save [minutes] [rounds]      (default 60 and 3)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/form1.h"
#include "controls/recorder_control.h"
#include "controls/wav_file.h"
#include "platform/audio/audio_engine.h"
#include "platform/ui/message_box.h"
#include "platform/ui/single_instance.h"
#include "testing/test_devices.h"
#include "ui/image_widget.h"
#include "ui/paths.h"
#include "platform/midi/output_service.h"

namespace {

using Clock = std::chrono::steady_clock;

// Receives the stamped key presses and the event loop's heartbeat.
class Probe : public QObject {
public:
    std::vector<double> waitsMs;
    double longestGapMs = 0;
    bool recording = false;

    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::User + 1) {
            const auto* stamped = static_cast<const StampedEvent*>(e);
            if (recording) waitsMs.push_back(msSince(stamped->sent));
            return true;
        }
        return false;
    }
    void beat() {
        const auto now = Clock::now();
        if (recording && last_ != Clock::time_point{})
            longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }
    void reset() {
        waitsMs.clear();
        longestGapMs = 0;
        last_ = {};
    }

    struct StampedEvent : QEvent {
        explicit StampedEvent(Clock::time_point t) : QEvent(Type(QEvent::User + 1)), sent(t) {}
        Clock::time_point sent;
    };

private:
    static double msSince(Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    }
    Clock::time_point last_{};
};

struct Figures {
    double medianWait = 0, p99Wait = 0, maxWait = 0, gap = 0, seconds = 0;
};

Figures summarise(Probe& p, double seconds) {
    Figures f;
    std::vector<double> w = p.waitsMs;
    std::sort(w.begin(), w.end());
    if (!w.empty()) {
        f.medianWait = w[w.size() / 2];
        f.p99Wait = w[std::min(w.size() - 1, w.size() * 99 / 100)];
        f.maxWait = w.back();
    }
    f.gap = p.longestGapMs;
    f.seconds = seconds;
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int minutes = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    QTemporaryDir dir;
    ui::paths::setForTesting(dir.path(), dir.path());
    platform::setSingleInstanceLockPath(dir.filePath(QStringLiteral("muyechan.lock")));
    platform::setMessagePresenter([](const QString& text, const QString&) { std::printf("message: %s\n", qPrintable(text)); });
    QFile::copy(QStringLiteral(":/genmidi.txt"), dir.filePath(QStringLiteral("genmidi.txt")));
    auto mapper = std::make_shared<testing::RecordingMidiDevice>(QStringLiteral("内置合成器"));
    platform::MidiOutputService::instance().configure(mapper, {});

    platform::AudioEngine::Options options;
    options.driver = platform::AudioEngine::Options::Driver::Offline;
    auto engine = std::make_shared<platform::AudioEngine>(options);
    Form1 form;
    form.endProgram = [] {};
    form.MMC->useEngine(engine);
    if (!form.load()) return 1;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    QWindow* w = form.windowHandle();
    auto click = [&](QWidget* c) { QTest::mouseClick(w, Qt::LeftButton, {}, c->mapTo(&form, c->rect().center())); };

    // The take, recorded a second at a time as the audio thread would deliver it.
    QElapsedTimer made;
    made.start();
    click(form.yplz);
    click(form.Image1[3]);
    std::vector<float> second(2 * 48000);
    for (int s = 1; s <= minutes * 60; ++s) {
        engine->renderOffline(second.data(), 48000);
        while (form.MMC->Length() < 1000L * s) QTest::qWait(1);
    }
    click(form.Image1[2]);
    const QString take = form.MMC->openFile();
    std::printf("take: %d min, %.0f MB, recorded in %.1f s\n", minutes, QFileInfo(take).size() / 1e6,
                made.elapsed() / 1000.0);

    Probe probe;
    form.installEventFilter(&probe);
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { probe.beat(); });
    heartbeat.start();
    std::atomic<bool> posting{true};
    std::thread poster([&] {
        while (posting) {
            QCoreApplication::postEvent(&form, new Probe::StampedEvent(Clock::now()));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    std::vector<Figures> worker, inline_;
    int saved = 0;
    for (int r = 0; r < rounds; ++r) {
        // On the UI thread, as before: the copy blocks the loop.
        probe.reset();
        QTest::qWait(100);
        probe.recording = true;
        QElapsedTimer t;
        t.start();
        const QString target = dir.filePath(QStringLiteral("inline-%1.wav").arg(r));
        QTimer::singleShot(0, [&] { controls::saveCopy(take, target); });
        QTest::qWait(1);
        while (!QFileInfo::exists(target)) QTest::qWait(1);
        const double inlineSeconds = t.elapsed() / 1000.0;
        QTest::qWait(50);
        probe.recording = false;
        inline_.push_back(summarise(probe, inlineSeconds));
        QFile::remove(target);

        // The control's save, as the 保存 icon asks it (the icon then closes the take; asked
        // directly, the take stays open for the next round).
        probe.reset();
        QTest::qWait(100);
        probe.recording = true;
        t.restart();
        form.MMC->FileName = dir.filePath(QStringLiteral("worker-%1.wav").arg(r));
        form.MMC->setCommand(QStringLiteral("save"));
        while (form.MMC->saving()) QTest::qWait(1);
        const double workerSeconds = t.elapsed() / 1000.0;
        QTest::qWait(50);
        probe.recording = false;
        worker.push_back(summarise(probe, workerSeconds));
        if (QFileInfo::exists(form.MMC->FileName)) ++saved;
        QFile::remove(form.MMC->FileName);
    }
    posting = false;
    poster.join();

    auto row = [](const char* name, const std::vector<Figures>& v) {
        std::vector<double> med, p99, mx, gap, secs;
        for (const Figures& f : v) {
            med.push_back(f.medianWait);
            p99.push_back(f.p99Wait);
            mx.push_back(f.maxWait);
            gap.push_back(f.gap);
            secs.push_back(f.seconds);
        }
        std::printf("%-24s copy %6.2f s   key wait median %7.2f ms  p99 %8.2f ms  max %8.2f ms   longest loop gap %8.2f ms\n",
                    name, median(secs), median(med), median(p99), median(mx), median(gap));
        return median(mx);
    };
    std::printf("medians over %d rounds, taken in turns:\n", rounds);
    const double before = row("copy on the UI thread", inline_);
    const double now = row("copy on a worker", worker);
    std::printf("longest key wait, UI thread / worker: %.0f×   (%d of %d worker saves written)\n",
                now > 0 ? before / now : 0.0, saved, rounds);
    click(form.Command1);
    platform::releaseSingleInstance();
    return saved == rounds ? 0 : 1;
}
