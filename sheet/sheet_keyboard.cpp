#include "sheet/sheet_keyboard.h"

#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QPushButton>
#include <QTimer>

#include "ui/list_click.h"
#include "midi/midiout.h"
#include "platform/input/virtual_keys.h"
#include "play/keytable.h"
#include "sheet/sheet_image.h"
#include "sheet/sheet_player.h"
#include "sheet/sheet_practice.h"
#include "sheet/yupuct.h"

void SheetKeyboard::install() {
    platform::makeKeyReceiver(w.yzyy, [this](std::int16_t code, bool pressed, bool autoRepeat) {
        if (!pressed) return;
        repeating_ = autoRepeat;
        yzyy_KeyDown(code, 0);
        repeating_ = false;
    });
}

void SheetKeyboard::yzyy_KeyDown(std::int16_t keyCode, std::int16_t /*shift*/) {
    // Page Up and Page Down turn a sheet's pages, Ctrl with + or - zooms it; they play no note.
    if ((keyCode == platform::vk::Prior || keyCode == platform::vk::Next) && w.Image1->pageCount() > 0) {
        w.Image1->turnPage(keyCode == platform::vk::Prior ? -1 : 1);
        return;
    }
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
        const bool in = keyCode == platform::vk::Plus || keyCode == platform::vk::Add;
        const bool out = keyCode == platform::vk::Minus || keyCode == platform::vk::Subtract;
        if (in || out) {
            // Around the pointer when it is over the sheet, else around the sheet's middle.
            QPointF at = w.Image1->mapFromGlobal(QCursor::pos());
            if (!w.Image1->rect().contains(at.toPoint())) at = QRectF(w.Image1->rect()).center();
            w.Image1->zoomAt(at, in ? 1.25 : 0.8);
            return;
        }
    }
    if (keyCode == platform::vk::Escape && w.practice->practising()) {
        w.practice->end();
        return;
    }
    if (keyCode == platform::vk::Escape && w.player->playing()) {
        w.player->stop();
        return;
    }
    w.st.LastKeyCode = keyCode;
    if (ui::choosePreset(w.ComSounds, keyCode)) return;
    w.Timer1->setInterval(w.st.TickInterval);
    w.FSCX();
    // A held key's repeats strike again; a practice counts the press once.
    if (repeating_) return;
    if (const play::KeyEntry* key = play::keyForCode(keyCode)) w.practice->played(key->offset);
}
