#include "app/startup.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>

#include "app/form1.h"
#include "ui/instrument_list.h"
#include "app/mouse_performance.h"
#include "ui/list_click.h"
#include "controls/recorder_control.h"
#include "midi/midiout.h"
#include "platform/ui/message_box.h"
#include "platform/ui/single_instance.h"
#include "platform/window/colour_key.h"
#include "play/key_and_speed.h"

bool Startup::Form_Load() {
    if (!platform::claimSingleInstance()) {
        platform::showMessage(QStringLiteral("你已经运行这个应用程序了！"));
        return false;
    }
    platform::applyColourKey(&f, QColor::fromRgb(0x008000));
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
    // Centred on the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        f.move(area.center() - QPoint(f.width() / 2, f.height() / 2));
    }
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
    CloseMidiDevice();
    f.MMC->setCommand(QStringLiteral("close"));
    f.endProgram();
}
