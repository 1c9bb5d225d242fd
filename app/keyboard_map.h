#pragma once
// The keyboard map: a picture of a PC keyboard showing which key plays which note. It is
// painted from play::kKeyTable and play::kPresets, so its labels always agree with the keys.
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

namespace app {

inline constexpr QSize kKeyboardMapSize{910, 192};

struct KeyboardMapKey {
    enum class Kind { Plain, Playing, Preset };
    QRectF rect;           // the keycap, in the map's 910 × 192 logical coordinates
    std::int16_t keyCode;  // Windows virtual-key code, 0 for keys the program never reads
    QString legend;        // what the keycap itself says ("Q", "F1", "Tab", …)
    QString shifted;       // upper legend of two-symbol keys ("!" over "1"), else empty
    Kind kind = Kind::Plain;
    QString label;  // red label: the numbered-notation digit or the preset name
    int dots = 0;   // octave dots on the digit: −2, −1 below; +1, +2 above
};

// Every keycap of the map with what it carries.
std::vector<KeyboardMapKey> keyboardMapLayout();

// The map painted at `devicePixelRatio` (the image is tagged with it; its logical size is
// kKeyboardMapSize).
QImage keyboardMapImage(qreal devicePixelRatio = 1.0);

// Paints the keycaps of `keyCodes` pressed and lit over a map made by keyboardMapImage.
void paintLitKeys(QImage& map, const std::vector<std::int16_t>& keyCodes);

// Paints the keycaps of `keyCodes` as the next to play: up, with a green face and glow, their
// legends showing through. Painted before paintLitKeys, a key both lit and next shows lit.
void paintNextKeys(QImage& map, const std::vector<std::int16_t>& keyCodes);

}  // namespace app
