#include "sheet/sheet_keyboard.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "ui/list_click.h"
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
    if (ui::choosePreset(w.ComSounds, keyCode)) return;
    w.Timer1->setInterval(w.st.TickInterval);
    w.FSCX();
}
