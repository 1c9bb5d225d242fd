#include "app/startup.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "app/crash_recovery.h"
#include "app/form1.h"
#include "app/midi_keyboard.h"
#include "app/mouse_performance.h"
#include "app/preferences.h"
#include "controls/recorder_control.h"
#include "midi/midiout.h"
#include "platform/ui/message_box.h"
#include "platform/ui/single_instance.h"
#include "platform/window/colour_key.h"
#include "play/key_and_speed.h"
#include "score/take_mirror.h"
#include "ui/instrument_list.h"
#include "ui/list_click.h"
#include "ui/paths.h"

namespace {
void centreOnScreen(QWidget& w) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w.move(area.center() - QPoint(w.width() / 2, w.height() / 2));
    }
}

// Lets the window paint once.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QEventLoop& loop) : loop_(loop) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) QTimer::singleShot(0, &loop_, &QEventLoop::quit);
        return false;
    }

private:
    QEventLoop& loop_;
};
}  // namespace

namespace app {
void showFace(Form1& f) {
    centreOnScreen(f);
    restoreWindowPlace(f);
    // Cut from the artwork, with no drawing: the colour key takes over once the window has loaded.
    f.setMask(f.faceOutline());
    QEventLoop loop;
    FirstPaint painted(loop);
    f.installEventFilter(&painted);
    // A server that never exposes the window must not hold start-up.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    f.show();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    f.removeEventFilter(&painted);
    // What was painted is still in the connection's buffer; the work ahead would hold it back.
    QGuiApplication::sync();
}
}  // namespace app

bool Startup::Form_Load() {
    if (!platform::claimSingleInstance()) {
        platform::showMessage(QCoreApplication::translate("Form1", "你已经运行这个应用程序了！"));
        return false;
    }
    platform::applyColourKey(&f, QColor::fromRgb(0x008000));
    // Work a crash left behind is saved before anything new is written over it; the user hears
    // of it once the window is up.
    const app::Recovered recovered = app::recoverLeftWork(
        {ui::paths::takeMirrorFile(), ui::paths::recorderWorkingFolder(), ui::paths::recordFolder(), ui::paths::audioFolder()});
    if (const QString text = app::recoveryMessage(recovered); !text.isEmpty()) {
        QTimer::singleShot(0, &f, [text] { platform::showMessage(text); });
    }
    f.takeMirror = std::make_unique<score::TakeMirror>(ui::paths::takeMirrorFile());
    f.MMC->setWorkingFolder(ui::paths::recorderWorkingFolder());
    f.st.TakeText = QStringLiteral("Q");
    ListMidiDevices(f.ComDevies);
    ui::setListIndex(f.ComDevies, 0);
    LoadInstrumentList();
    f.mouse->setDragMode(true);
    // The animation is drawn by the program; there is no movie file to load.
    f.MMC->setCommand(QStringLiteral("open"));
    f.MMC->DeviceType = QStringLiteral("waveaudio");
    f.MMC->FileName = QStringLiteral("tmep.wav");
    f.MMC->Flag52 = false;
    // Centred on the screen; a face already on screen stays where it is.
    if (!f.isVisible()) centreOnScreen(f);
    return true;
}

void Startup::LoadInstrumentList() { ui::loadInstrumentList(f.ComSounds); }

void Startup::Form_Activate() {
    ui::setListIndex(f.YD, 0);
    ui::setListIndex(f.SD, 6);
    f.st.BasePitch = play::basePitchFor(f.YD->currentIndex());
    f.st.TickInterval = play::tickFor(f.SD->currentIndex());
    f.st.Velocity = 95;
}

void Startup::Form_Unload() {
    // The keyboard's notes are let go while the device can still hear it.
    f.midiKeyboard->stop();
    CloseMidiDevice();
    f.MMC->setCommand(QStringLiteral("close"));
    // A clean end leaves nothing to recover: the take was the user's to save.
    if (f.takeMirror) {
        f.takeMirror->discard();
        f.takeMirror->flush();
    }
    f.endProgram();
}
