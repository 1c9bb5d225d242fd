#include "app/key_lights.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>

#include "app/form1.h"
#include "app/form1_layout.h"
#include "app/keyboard_map.h"
#include "play/keytable.h"
#include "ui/key_widget.h"

KeyLights::KeyLights(Form1& f) : f(f) {}

void KeyLights::install() {
    QObject::connect(&watch_, &ui::NoteWatch::changed, &f, [this] { refresh(); });
    // A new key moves the sounding note to another key; queued, so the list's own handler has
    // set the base pitch first.
    QObject::connect(f.YD, &QComboBox::currentIndexChanged, &f, [this] { refresh(); },
                     Qt::QueuedConnection);
}

void KeyLights::refresh() {
    const std::bitset<128> sounding = ui::NoteWatch::sounding();
    const auto soundingAt = [&](int offset) {
        const int note = f.st.BasePitch + offset;
        return note >= 0 && note < 128 && sounding.test(static_cast<std::size_t>(note));
    };
    for (int i = 0; i < app::kKeyCount; ++i) {
        f.Picture1[i]->setLit(soundingAt(i));
        f.Picture1[i]->setNext(nextKey_ != 0 && i == nextKey_);
    }

    std::vector<std::int16_t> lit, next;
    for (const play::KeyEntry& e : play::kKeyTable) {
        if (e.offset != 0 && soundingAt(e.offset)) lit.push_back(e.keyCode);
        // The map shows only in keyboard performance: drawn for it only then.
        if (e.offset != 0 && e.offset == nextKey_ && f.st.KeyboardMode) next.push_back(e.keyCode);
    }
    if (lit == litMapKeys_ && next == nextMapKeys_) return;
    litMapKeys_ = std::move(lit);
    nextMapKeys_ = std::move(next);
    QImage image = f.keyboardMap();
    app::paintNextKeys(image, nextMapKeys_);
    app::paintLitKeys(image, litMapKeys_);
    f.谱->setPixmap(QPixmap::fromImage(std::move(image)));
}

void KeyLights::setNextKey(int offset) {
    if (offset == nextKey_) return;
    nextKey_ = offset;
    refresh();
}
