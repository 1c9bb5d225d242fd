#include "sheet/sheet_settings.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include "app/instrument_list.h"
#include "app/layout.h"
#include "app/paths.h"
#include "app/widgets/list_click.h"
#include "midi/midiout.h"
#include "platform/window/colour_key.h"
#include "sheet/sheet_layout.h"
#include "sheet/sheet_samples.h"
#include "sheet/yupuct.h"

void SheetSettings::Form_Load() {
    platform::applyColourKey(&w, QColor::fromRgb(sheet_layout::kKeyColour));
    ListMidiDevices(w.ComDevies);
    {
        // Shows the first device without opening it: the device the main window opened stays.
        const QSignalBlocker block(w.ComDevies);
        w.ComDevies->setCurrentIndex(0);
    }
    LoadInstrumentList();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w.move(area.center() - QPoint(w.width() / 2, w.height() / 2));
    }
    sheet::prepareSheetFolder(paths::sheetFolder());
}

void SheetSettings::LoadInstrumentList() { ui::loadInstrumentList(w.ComSounds); }

void SheetSettings::Form_Activate() {
    ui::setListIndex(w.YD, 0);
    ui::setListIndex(w.SD, layout::kDefaultSpeedIndex);
    w.st.BasePitch = static_cast<std::int16_t>(36 + w.YD->currentIndex());
    w.st.TickInterval = static_cast<std::int16_t>(125 - 6 * w.SD->currentIndex());
    w.st.Velocity = 95;
}

void SheetSettings::ComDevies_Click() {
    if (w.ComDevies->currentIndex() < 0) return;  // nothing listed, nothing to open
    const int datum = w.ComDevies->currentData().toInt();
    w.st.PortOpen = OpenMidiDevice(static_cast<std::int16_t>(datum));
}

void SheetSettings::ComSounds_Click() {
    ProgramChange(0, 0, static_cast<std::int16_t>(w.ComSounds->currentIndex()));
}

void SheetSettings::YD_Click() {
    w.st.BasePitch = static_cast<std::int16_t>(36 + w.YD->currentIndex());
    w.yzyy->setFocus();
}

void SheetSettings::SD_Click() {
    w.st.TickInterval = static_cast<std::int16_t>(125 - 6 * w.SD->currentIndex());
    w.yzyy->setFocus();
}

// Typing into the key or speed field puts a fixed entry's text back; nothing else changes.
void SheetSettings::YD_Change() { w.YD->setEditText(QString::fromUtf8(layout::kKeyItems[0])); }

void SheetSettings::SD_Change() {
    w.SD->setEditText(QString::fromUtf8(layout::kSpeedItems[layout::kDefaultSpeedIndex]));
}
