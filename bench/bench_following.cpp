// What following a score costs while it plays: the main window with a long score in the score
// box, stepped head by head as automatic performance steps it (the head selected, the step read),
// once as the player does without the mark and once with the mark, the time label and the
// next-note hint. For each step: the time from the step to the event loop being idle again (the
// mark and the lit key repainted: the delay a player sees), and from the sum over the score, the
// share of one core the steps take at the score's own pace. Then the same on the score-sheet
// window's 简谱 sheet of that score: stepped without and with its marks (the sounding note and the
// next one tinted, the page turned to the note).
//
//   bench_following [steps]      (default 3000)
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "app/form1.h"
#include "app/score_following.h"
#include "midi/midiout.h"
#include "platform/midi/output_service.h"
#include "platform/ui/message_box.h"
#include "platform/ui/single_instance.h"
#include "play/key_and_speed.h"
#include "play/keytable.h"
#include "score/notation.h"
#include "score/score_events.h"
#include "sheet/sheet_image.h"
#include "sheet/sheet_jianpu.h"
#include "sheet/sheet_settings.h"
#include "sheet/yupuct.h"
#include "testing/test_devices.h"
#include "ui/paths.h"
#include "ui/score_text_box.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double p99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

// A take-like melody: notes of 2 to 16 ticks.
QString longScore(int notes) {
    std::mt19937 random(11);
    const int lengths[] = {2, 4, 4, 8, 8, 8, 12, 16};
    QString text = QStringLiteral("Q");
    for (int i = 0; i < notes; ++i) {
        const auto& key = play::kKeyTable[1 + random() % (play::kKeyTable.size() - 1)];
        text += QLatin1Char(key.symbol) + QString::number(lengths[random() % 8]);
    }
    return text + QLatin1Char('Q');
}

// Steps `text` head by head as automatic performance does, `each` doing a window's part of a
// step before the event loop is left to go idle; prints the figures under `label`.
template <class Each>
void stepThrough(const QString& text, int steps, int instrumentCount, const char* label, const QString& extra, Each each) {
    const int tickMs = play::tickFor(play::kDefaultSpeedIndex);
    std::vector<double> toIdle;
    double busyMs = 0, scoreMs = 0;
    std::int16_t noteInterval = 0;
    int pos = 1;
    for (int i = 0; i < steps && pos <= text.size(); ++i) {
        const auto start = Clock::now();
        const score::PlayStep step = score::playStep(text, pos, tickMs, instrumentCount, noteInterval);
        each(pos, step);
        QCoreApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        toIdle.push_back(ms * 1000);
        busyMs += ms;
        scoreMs += step.waitMs;
        if (step.ends) break;
        pos = step.nextPos;
    }
    std::printf("%-15s step → idle (repainted): median %6.1f µs, p99 %7.1f µs; %zu steps take %.0f ms of %.0f s"
                " of score: %.2f %% of a core%s\n",
                label, median(toIdle), p99(toIdle), toIdle.size(), busyMs, scoreMs / 1000,
                100.0 * busyMs / std::max(1.0, scoreMs), qPrintable(extra));
}

void run(bool following, int steps) {
    auto device = std::make_shared<testing::RecordingMidiDevice>(QStringLiteral("记录设备"));
    platform::MidiOutputService::instance().configure(device, {});
    MidiOutHandle = 0;
    Form1 form;
    form.endProgram = [] {};
    if (!form.load()) return;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return;
    const QString text = longScore(steps).left(score::kMaxScoreLength);
    form.Text3->setVisible(true);
    form.Text3->setText(text);
    form.following->setHintsNextNote(following);
    QCoreApplication::processEvents();
    // The player selects the head, then the following marks it.
    stepThrough(text, steps, form.ComSounds->count(), following ? "following on" : "following off", QString(),
                [&](int pos, const score::PlayStep& step) {
                    form.Text3->select(pos - 1, 1);
                    if (following) form.following->step(text, pos, step);
                });
    form.following->ended();
    form.following->setHintsNextNote(false);
    CloseMidiDevice();
    platform::MidiOutputService::instance().reset();
}

void runSheet(bool marking, int steps) {
    Yupuct w;
    const QString text = longScore(steps).left(score::kMaxScoreLength);
    w.mainScore = [&] {
        Yupuct::SheetScore s;
        s.text = text;
        return s;
    };
    w.settings->Form_Load();
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return;
    w.jianpu->showMainScore();
    if (!QTest::qWaitFor([&] { return w.Image1->pageReady(); }, 10000)) return;
    stepThrough(text, steps, w.ComSounds->count(), marking ? "sheet marks on" : "sheet marks off",
                QStringLiteral("; %1 pages").arg(w.Image1->pageCount()), [&](int pos, const score::PlayStep& step) {
                    if (marking) w.jianpu->follow(text, pos, step.ends ? 0 : step.nextPos);
                });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int steps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 3000;
    QTemporaryDir dir;
    ui::paths::setForTesting(dir.path(), dir.path());
    platform::setSingleInstanceLockPath(dir.filePath(QStringLiteral("muyechan.lock")));
    platform::setMessagePresenter([](const QString&, const QString&) {});
    // Side by side, twice, so neither order nor warming up favours one.
    for (int round = 0; round < 2; ++round) {
        run(false, steps);
        platform::releaseSingleInstance();
        run(true, steps);
        platform::releaseSingleInstance();
    }
    for (int round = 0; round < 2; ++round) {
        runSheet(false, steps);
        runSheet(true, steps);
    }
    return 0;
}
