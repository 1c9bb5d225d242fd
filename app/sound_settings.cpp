#include "app/sound_settings.h"

#include <QComboBox>
#include <QPushButton>

#include "app/form1.h"
#include "app/form1_layout.h"
#include "midi/midiout.h"
#include "ui/list_click.h"
#include "play/key_and_speed.h"

void SoundSettings::focusReturn() {
    // During keyboard performance the keyboard button must keep receiving the keys.
    if (f.st.KeyboardMode) f.键盘->setFocus();
}

void SoundSettings::ComDevies_Click() {
    if (f.ComDevies->currentIndex() < 0) return;  // nothing listed, nothing to open
    const int datum = f.ComDevies->currentData().toInt();
    f.st.PortOpen = OpenMidiDevice(static_cast<std::int16_t>(datum));
    focusReturn();
}

bool SoundSettings::chooseDeviceNamed(const QString& name) {
    for (int i = 0; i < f.ComDevies->count(); ++i) {
        if (f.ComDevies->itemText(i).contains(name, Qt::CaseInsensitive)) {
            ui::setListIndex(f.ComDevies, i);
            return true;
        }
    }
    return false;
}

void SoundSettings::ComSounds_Click() {
    focusReturn();
    ProgramChange(0, 0, static_cast<std::int16_t>(f.ComSounds->currentIndex()));
}

void SoundSettings::YD_Click() {
    f.st.BasePitch = play::basePitchFor(f.YD->currentIndex());
    focusReturn();
}

void SoundSettings::SD_Click() {
    f.st.TickInterval = play::tickFor(f.SD->currentIndex());
    focusReturn();
}

// Typing into the key or speed field puts a fixed entry's text back; nothing else changes.
void SoundSettings::YD_Change() { f.YD->setEditText(QString::fromUtf8(play::kKeyItems[0])); }

void SoundSettings::SD_Change() { f.SD->setEditText(ui::speedItemText(play::kDefaultSpeedIndex)); }
