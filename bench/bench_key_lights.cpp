// What lighting the keys costs a note: the main window in keyboard performance, S and D pressed
// in turn as key events to the window, into a recording device. For each press: the time from
// delivering the key event to the note-on reaching the device, and to the event loop being idle
// again (the lit keycap repainted). The same run with the lights taken out of the window gives
// the figures to compare; a third run presses the same keys in a practice (跟练) of a score that
// asks for S and D in turn, so every press is the right one and moves the practice on.
//
//   bench_key_lights [presses]      (default 2000)
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/form1.h"
#include "app/key_lights.h"
#include "app/keyboard_performance.h"
#include "app/practice_mode.h"
#include "ui/score_text_box.h"
#include "midi/midiout.h"
#include "platform/midi/output_service.h"
#include "platform/ui/message_box.h"
#include "platform/ui/single_instance.h"
#include "testing/test_devices.h"
#include "ui/paths.h"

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

enum class Mode { LightsOff, LightsOn, Practice };

void run(Mode mode, int presses) {
    const bool lights = mode != Mode::LightsOff;
    auto device = std::make_shared<testing::RecordingMidiDevice>(QStringLiteral("记录设备"));
    platform::MidiOutputService::instance().configure(device, {});
    MidiOutHandle = 0;
    Form1 form;
    form.endProgram = [] {};
    if (!form.load()) return;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return;
    form.keyboard->键盘_Click();
    form.键盘->setFocus();
    if (!lights) form.lights.reset();
    if (mode == Mode::Practice) {
        form.Text3->setText(QStringLiteral("Q") + QStringLiteral("S4D4").repeated(presses) + QStringLiteral("Q"));
        form.practice->showReport = [](QWidget*, const score::PracticeResult&) {};
        form.practice->start();
        if (!form.practice->practising()) return;
    }
    QWindow* win = form.windowHandle();
    std::vector<double> toDevice, toIdle;
    for (int i = 0; i < presses; ++i) {
        device->clear();
        const Qt::Key key = i % 2 ? Qt::Key_D : Qt::Key_S;
        const auto start = Clock::now();
        QTest::keyPress(win, key);
        QCoreApplication::processEvents();
        const auto idle = Clock::now();
        QTest::keyRelease(win, key);
        QCoreApplication::processEvents();
        for (const auto& m : device->messages()) {
            if ((m.packed & 0xF0) == 0x90) {
                toDevice.push_back(std::chrono::duration<double, std::micro>(m.time - start).count());
            }
        }
        toIdle.push_back(std::chrono::duration<double, std::micro>(idle - start).count());
    }
    std::printf("%-12s key → note-on at the device: median %6.1f µs, p99 %6.1f µs;"
                " key → idle (repainted): median %6.1f µs, p99 %6.1f µs (%zu notes)\n",
                mode == Mode::Practice ? "practice" : lights ? "lights on" : "lights off", median(toDevice), p99(toDevice),
                median(toIdle), p99(toIdle), toDevice.size());
    if (mode == Mode::Practice && !form.practice->practising()) std::printf("(the practice ended early)\n");
    CloseMidiDevice();
    platform::MidiOutputService::instance().reset();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    QTemporaryDir dir;
    ui::paths::setForTesting(dir.path(), dir.path());
    platform::setSingleInstanceLockPath(dir.filePath(QStringLiteral("muyechan.lock")));
    platform::setMessagePresenter([](const QString&, const QString&) {});
    // Side by side, twice, so neither order nor warming up favours one.
    for (int round = 0; round < 2; ++round) {
        for (const Mode mode : {Mode::LightsOff, Mode::LightsOn, Mode::Practice}) {
            run(mode, presses);
            platform::releaseSingleInstance();
        }
    }
    return 0;
}
