#include "sheet/sheet_keyboard.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "app/widgets/list_click.h"
#include "midi/midiout.h"
#include "platform/input/virtual_keys.h"
#include "play/keytable.h"
#include "sheet/yupuct.h"

void SheetKeyboard::install() {
    platform::makeKeyReceiver(w.yzyy, [this](std::int16_t code, bool pressed, bool /*autoRepeat*/) {
        if (pressed) yzyy_KeyDown(code, 0);
    });
}

void SheetKeyboard::yzyy_KeyDown(std::int16_t keyCode, std::int16_t /*shift*/) {
    w.st.LastKeyCode = keyCode;
    if (const play::Preset* preset = play::presetForCode(keyCode)) {
        // Selecting the entry already sends the program change; the preset sends it once more.
        // An entry beyond a short instrument list selects nothing and sends nothing.
        if (preset->instrument >= w.ComSounds->count()) return;
        ui::setListIndex(w.ComSounds, preset->instrument);
        ProgramChange(0, 0, static_cast<std::int16_t>(w.ComSounds->currentIndex()));
        return;
    }
    w.Timer1->setInterval(w.st.TickInterval);
    w.FSCX();
}
