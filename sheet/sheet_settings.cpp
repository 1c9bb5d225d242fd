/*
 * Prepares the score-sheet window and turns choices in its lists into state fields and MIDI calls.
 * Loading fills the device and instrument lists, places the window and sees to the sheet folder;
 * each activation puts key, speed and velocity back to their starting values. BasePitch and
 * TickInterval are derived from the list indexes, so every change of index has to be followed by
 * deriving them again.
 */
#include "sheet/sheet_settings.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include "ui/instrument_list.h"
#include "ui/paths.h"
#include "ui/list_click.h"
#include "midi/midiout.h"
#include "platform/window/colour_key.h"
#include "sheet/sheet_layout.h"
#include "sheet/sheet_samples.h"
#include "sheet/yupuct.h"
#include "play/key_and_speed.h"

void SheetSettings::Form_Load() {
    platform::applyColourKey(&w, QColor::fromRgb(sheet::kKeyColour));
    ListMidiDevices(w.ComDevies);
    {
        // Shows the first device without opening it: the device the main window opened stays.
        const QSignalBlocker block(w.ComDevies);
        w.ComDevies->setCurrentIndex(0);
    }
    LoadInstrumentList();
    // Without a primary screen the window stays where it is.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w.move(area.center() - QPoint(w.width() / 2, w.height() / 2));
    }
    sheet::prepareSheetFolder(ui::paths::sheetFolder());
}

void SheetSettings::LoadInstrumentList() { ui::loadInstrumentList(w.ComSounds); }

void SheetSettings::Form_Activate() {
    ui::setListIndex(w.YD, 0);
    ui::setListIndex(w.SD, play::kDefaultSpeedIndex);
    // Derived here directly, so the fields are right whether or not setting the index ran the
    // click handlers.
    w.st.BasePitch = play::basePitchFor(w.YD->currentIndex());
    w.st.TickInterval = play::tickFor(w.SD->currentIndex());
    w.st.Velocity = 95;
}

void SheetSettings::ComDevies_Click() {
    if (w.ComDevies->currentIndex() < 0) return;  // nothing listed, nothing to open
    // The device number is the entry's data, which need not equal its row.
    const int datum = w.ComDevies->currentData().toInt();
    w.st.PortOpen = OpenMidiDevice(static_cast<std::int16_t>(datum));
}

void SheetSettings::ComSounds_Click() {
    ProgramChange(0, 0, static_cast<std::int16_t>(w.ComSounds->currentIndex()));
}

void SheetSettings::YD_Click() {
    w.st.BasePitch = play::basePitchFor(w.YD->currentIndex());
    // Focus goes back to the play button, where this window takes its key presses; left in the
    // list, they would act on the list.
    w.yzyy->setFocus();
}

void SheetSettings::SD_Click() {
    w.st.TickInterval = play::tickFor(w.SD->currentIndex());
    w.yzyy->setFocus();
}

// Typing into the key or speed field puts a fixed entry's text back; nothing else changes.
void SheetSettings::YD_Change() { w.YD->setEditText(QString::fromUtf8(play::kKeyItems[0])); }

void SheetSettings::SD_Change() { w.SD->setEditText(ui::speedItemText(play::kDefaultSpeedIndex)); }
