// Plays a take on the PC keyboard and records a tenth of a second in a main window whose files
// are in the folder given, then dies by SIGKILL: no destructor, no flush, nothing orderly. The
// crash-safety test starts the program again on that folder.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <csignal>

#include "app/form1.h"
#include "controls/recorder_control.h"
#include "midi_fixture.h"
#include "platform/audio/audio_engine.h"
#include "platform/ui/message_box.h"
#include "platform/ui/single_instance.h"
#include "score/take_mirror.h"
#include "ui/image_widget.h"
#include "ui/paths.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    ui::paths::setForTesting(dir, dir);
    platform::setSingleInstanceLockPath(dir + QStringLiteral("/muyechan.lock"));
    platform::setMessagePresenter([](const QString& text, const QString&) { qWarning("%s", qPrintable(text)); });
    MidiFixture midi;
    platform::AudioEngine::Options options;
    options.driver = platform::AudioEngine::Options::Driver::Offline;
    auto engine = std::make_shared<platform::AudioEngine>(options);

    auto* form = new Form1;  // never deleted: the process dies with it
    form->MMC->useEngine(engine);
    if (!form->load()) return 3;
    form->show();
    if (!QTest::qWaitForWindowExposed(form)) return 4;
    QWindow* w = form->windowHandle();
    auto click = [&](QWidget* c) { QTest::mouseClick(w, Qt::LeftButton, {}, c->mapTo(form, c->rect().center())); };

    click(form->键盘);
    QTest::keyClick(w, Qt::Key_S);
    QTest::keyClick(w, Qt::Key_D);
    click(form->yplz);
    click(form->Image1[3]);  // 录音
    std::vector<float> out(2 * 4800);
    engine->renderOffline(out.data(), 4800);
    // The recorder's worker writes what was rendered; the take's copy is written by its own.
    QElapsedTimer waited;
    waited.start();
    while (form->MMC->Length() < 100 && waited.elapsed() < 10000) QTest::qWait(5);
    if (form->MMC->Length() != 100) return 5;
    form->takeMirror->flush();
    std::raise(SIGKILL);
    return 6;
}
