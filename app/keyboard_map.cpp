/*
 * Builds a picture of a PC keyboard and paints highlights over it. keyboardMapLayout sets out the
 * keycaps row by row and then looks up each key code in the play tables to give it a role and a
 * red label. keyboardMapImage paints the case first and then each cap with its legends, in logical
 * pixels, so one geometry serves every screen scale. paintLitKeys and paintNextKeys work on an
 * image that is already painted: they build the same layout again, find the playing keys by code
 * and draw over them in place. Nothing is cached between calls, so the positions agree only
 * because all of them come from the same layout function.
 */
#include "app/keyboard_map.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

#include "play/keytable.h"

namespace app {

namespace {

// Geometry: one key unit is 39 px; the keycaps leave 3 px between them.
constexpr qreal kUnit = 39.0;
// The geometry has to stay inside kKeyboardMapSize. The keypad ends at unit 23, so its last cap
// stops at 6.5 + 23 * 39 - 3 = 900.5 of 910, and the bottom row stops at 153.5 + 33 = 186.5 of
// 192.
constexpr qreal kLeft = 6.5;
constexpr qreal kGap = 3.0;
constexpr qreal kCapHeight = 33.0;
// Typing rows are 35.5 px apart, a 33 px cap and a 2.5 px gap; the F row stands 42 px above the
// number row, which leaves room for a separate well.
constexpr qreal kRowY[5] = {5.0, 47.0, 82.5, 118.0, 153.5};  // F row, then four typing rows
constexpr qreal kNavColumn = 15.5;                           // in units
constexpr qreal kPadColumn = 19.0;

const QColor kViolet(136, 32, 224);
const QColor kRed(224, 0, 0);
const QColor kInk(40, 42, 46);

struct Spec {
    qreal units;  // width; 0 with a null legend is not used, a null legend is blank space
    int keyCode;
    const char* legend;
    const char* shifted = nullptr;
    int rows = 1;  // height in rows (the keypad's +)
};

// A row of specs laid from `column` (in units) on row `row`.
void layRow(std::vector<KeyboardMapKey>& out, int row, qreal column, std::initializer_list<Spec> specs) {
    // The column advances for blanks as well as for keys, so a null legend shifts what follows
    // without making a key. After Esc and a one-unit blank, F1 starts at column 2, x = 6.5 + 78 =
    // 84.5.
    for (const Spec& s : specs) {
        if (s.legend) {
            KeyboardMapKey k;
            const qreal x = kLeft + column * kUnit;
            // A tall cap reaches from the top of its own row to the bottom of its last one, taking
            // in the gap between. The keypad's + on row 2 with two rows is 118 + 33 - 82.5 = 68.5
            // px high. The last row it covers must still be an index of kRowY.
            const qreal h = s.rows == 1 ? kCapHeight : kRowY[row + s.rows - 1] + kCapHeight - kRowY[row];
            k.rect = QRectF(x, kRowY[row], s.units * kUnit - kGap, h);
            k.keyCode = std::int16_t(s.keyCode);
            k.legend = QString::fromUtf8(s.legend);
            if (s.shifted) k.shifted = QString::fromUtf8(s.shifted);
            out.push_back(k);
        }
        column += s.units;
    }
}

// The sign says on which side of the digit the dots go and the size says how many; a register not
// listed here gets none.
int dotsFor(play::Register reg) {
    switch (reg) {
    case play::Register::Lowest: return -2;
    case play::Register::Low: return -1;
    case play::Register::High: return 1;
    case play::Register::Highest: return 2;
    default: return 0;
    }
}

QFont latinFont(qreal pixelSize, bool bold = false) {
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Zen Hei")});
    f.setStyleHint(QFont::SansSerif);
    // The size is cut to whole pixels, so the 7.5 that paintLegends asks for long legends gives 7.
    f.setPixelSize(int(pixelSize));
    f.setBold(bold);
    return f;
}

QFont cjkFont(int pixelSize) {
    QFont f;
    f.setFamilies({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("AR PL UMing CN")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    return f;
}

// The keycap's top face: the part the legends are printed on.
QRectF topFace(const QRectF& cap) { return cap.adjusted(3.5, 1.8, -3.5, -5.5); }

void paintCap(QPainter& p, const QRectF& cap, bool framed) {
    // Soft shadow on the case, then the sloping skirt, then the dished top face.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(cap.translated(0, 1.6).adjusted(-0.6, 0, 0.6, 0.6), 5, 5);

    QLinearGradient skirt(cap.topLeft(), cap.bottomLeft());
    skirt.setColorAt(0.0, QColor(0xc9, 0xcc, 0xd1));
    skirt.setColorAt(0.7, QColor(0xa4, 0xa7, 0xad));
    skirt.setColorAt(1.0, QColor(0x80, 0x83, 0x89));
    p.setPen(QPen(QColor(0x26, 0x27, 0x2a), 1.0));
    p.setBrush(skirt);
    p.drawRoundedRect(cap, 4.5, 4.5);

    const QRectF top = topFace(cap);
    QLinearGradient face(top.topLeft(), top.bottomLeft());
    face.setColorAt(0.0, QColor(0xf3, 0xf4, 0xf6));
    face.setColorAt(0.55, QColor(0xe2, 0xe4, 0xe7));
    face.setColorAt(1.0, QColor(0xd3, 0xd5, 0xd9));
    p.setPen(QPen(QColor(0xa6, 0xa9, 0xaf), 0.8));
    p.setBrush(face);
    p.drawRoundedRect(top, 3.5, 3.5);
    p.setPen(QPen(QColor(255, 255, 255, 170), 1.0));
    p.drawLine(QPointF(top.left() + 3, top.top() + 1), QPointF(top.right() - 3, top.top() + 1));

    if (framed) {
        p.setPen(QPen(kViolet, 2.0));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen on a rectangle grown by 0.5 reaches 1.5 px beyond the cap, so the frames of
        // two neighbours in a row just meet in the middle of the 3 px gap.
        p.drawRoundedRect(cap.adjusted(-0.5, -0.5, 0.5, 0.5), 5, 5);
    }
}

// A keycap held down with its note sounding: sunk by a pixel, its top face lit the amber of the
// Num lamp, and a glow round it that shows from across the room.
void paintLitCap(QPainter& p, const QRectF& cap) {
    p.setPen(Qt::NoPen);
    // The three translucent shapes overlap, so the glow is strongest beside the cap, where all
    // three lie, and fades to a single layer 3 px out.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0xff, 0x9a, 0x00, 50));
        p.drawRoundedRect(cap.adjusted(-i, -i, i, i), 5 + i, 5 + i);
    }
    const QRectF sunk = cap.translated(0, 1.0);
    QLinearGradient skirt(sunk.topLeft(), sunk.bottomLeft());
    skirt.setColorAt(0.0, QColor(0xe0, 0x80, 0x00));
    skirt.setColorAt(1.0, QColor(0x9a, 0x4a, 0x00));
    p.setPen(QPen(QColor(0x4a, 0x22, 0x00), 1.0));
    p.setBrush(skirt);
    p.drawRoundedRect(sunk, 4.5, 4.5);

    const QRectF top = topFace(sunk);
    QRadialGradient face(top.center(), top.width() * 0.75);
    face.setColorAt(0.0, QColor(0xff, 0xf2, 0xb0));
    face.setColorAt(0.6, QColor(0xff, 0xd0, 0x50));
    face.setColorAt(1.0, QColor(0xff, 0xa8, 0x1a));
    p.setPen(QPen(QColor(0xc0, 0x60, 0x00), 0.8));
    // This face is opaque and covers whatever was printed on the cap, so the caller has to paint
    // the legends and the note digit again afterwards.
    p.setBrush(face);
    p.drawRoundedRect(top, 3.5, 3.5);
}

// The green of the on-screen keys that come next (ui/key_widget.cpp), over the cap as it is.
void paintNextCap(QPainter& p, const QRectF& cap) {
    p.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0x3f, 0xc8, 0x5a, 45));
        p.drawRoundedRect(cap.adjusted(-i, -i, i, i), 5 + i, 5 + i);
    }
    const QRectF top = topFace(cap);
    p.setPen(QPen(QColor(0x14, 0x7a, 0x2c), 1.2));
    // An alpha of 150 out of 255 lets about two fifths of the cap below show, which is why the
    // legends need no repainting here.
    p.setBrush(QColor(0x5c, 0xd0, 0x80, 150));
    p.drawRoundedRect(top, 3.5, 3.5);
}

// Picks one of three arrangements: two symbols stacked at the left, a lone character or a preset
// key's legend at the top left, or a word at the bottom left. A preset key's legend goes to the
// top because paintPresetName uses the bottom of the same face.
void paintLegends(QPainter& p, const KeyboardMapKey& k) {
    const QRectF top = topFace(k.rect);
    const QRectF inner = top.adjusted(3, 1, -2, -1);
    p.setPen(kInk);
    const bool single = k.legend.size() == 1 && k.shifted.isEmpty();
    if (!k.shifted.isEmpty()) {
        p.setFont(latinFont(9));
        p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, k.shifted);
        p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, k.legend);
    } else if (single || k.kind == KeyboardMapKey::Kind::Preset) {
        p.setFont(latinFont(k.kind == KeyboardMapKey::Kind::Preset ? 8 : 10));
        p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, k.legend);
    } else {
        // Words of more than four characters, such as "Backspace", are set at 7 px and shorter
        // ones, such as "Home", at 8.
        p.setFont(latinFont(k.legend.size() > 4 ? 7.5 : 8));
        p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, k.legend);
    }
}

void paintNoteDigit(QPainter& p, const KeyboardMapKey& k) {
    const QRectF top = topFace(k.rect);
    QFont f = latinFont(14, true);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const qreal digitHeight = fm.capHeight();
    // Digit centred a little right of the face's middle, moved up or down so its dots fit.
    constexpr qreal kDotGap = 4.4, kDotStep = 3.8, kDotRadius = 1.5;
    const int n = std::abs(k.dots);
    // The space the dots take from the digit's edge to the far side of the last dot: 5.9 px for
    // one, 4.4 + 3.8 + 1.5 = 9.7 for two.
    const qreal dotsExtent = n ? kDotGap + kDotStep * (n - 1) + kDotRadius : 0;
    // The digit moves away from its dots by half their extent, so digit and dots together stay
    // centred. Two dots above push it down 4.85 px, two below lift it as much, and none leaves it
    // where it is.
    const qreal shift = k.dots > 0 ? dotsExtent / 2 : -dotsExtent / 2;
    const qreal cx = top.center().x() + 3.5;
    const qreal baseline = top.center().y() + digitHeight / 2 + shift + 0.5;
    const qreal w = fm.horizontalAdvance(k.label);
    p.setPen(kRed);
    p.drawText(QPointF(cx - w / 2, baseline), k.label);

    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    for (int i = 0; i < n; ++i) {
        // y grows downwards, so dots above are counted up from the top of the digit, which is the
        // baseline less the cap height, and dots below are counted down from the baseline.
        const qreal y = k.dots > 0 ? baseline - digitHeight - kDotGap - kDotStep * i
                                   : baseline + kDotGap + kDotStep * i;
        p.drawEllipse(QPointF(cx, y), kDotRadius, kDotRadius);
    }
}

// Writes the name centred along the bottom of the face. A one-unit cap has a face 36 - 7 = 29 px
// wide, so a name keeps the 11 px size while it measures no more than 28.
void paintPresetName(QPainter& p, const KeyboardMapKey& k) {
    const QRectF top = topFace(k.rect);
    // Two Chinese characters fit at 11 px; a longer name (another language's) is set smaller,
    // down to 7 px, so that it stays on its own keycap.
    int size = 11;
    while (size > 7 && QFontMetricsF(cjkFont(size)).horizontalAdvance(k.label) > top.width() - 1) --size;
    p.setFont(cjkFont(size));
    p.setPen(kRed);
    p.drawText(top.adjusted(0, 0, 0, -1.5), Qt::AlignHCenter | Qt::AlignBottom, k.label);
}

void paintCase(QPainter& p) {
    // The half-pixel inset keeps the whole 1 px outline inside the image.
    const QRectF r(0.5, 0.5, kKeyboardMapSize.width() - 1.0, kKeyboardMapSize.height() - 1.0);
    QLinearGradient body(r.topLeft(), r.bottomLeft());
    body.setColorAt(0.0, QColor(0x5a, 0x5c, 0x61));
    body.setColorAt(0.08, QColor(0x3c, 0x3e, 0x43));
    body.setColorAt(1.0, QColor(0x25, 0x26, 0x29));
    p.setPen(QPen(QColor(0x12, 0x13, 0x15), 1.0));
    p.setBrush(body);
    p.drawRoundedRect(r, 9, 9);
    // Wells the key blocks sit in.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1a, 0x1b, 0x1e));
    const qreal wellTop = kRowY[1] - 2.5, wellBottom = kRowY[4] + kCapHeight + 2.5;
    // Takes its horizontal limits in key units and leaves 2.5 px round the caps. The gap is taken
    // off because the last cap ends 3 px short of its unit: for units 0 to 15 the well runs from 4
    // to 591 and the caps from 6.5 to 588.5.
    auto well = [&](qreal fromUnit, qreal toUnit, qreal top, qreal bottom) {
        p.drawRoundedRect(QRectF(kLeft + fromUnit * kUnit - 2.5, top,
                                 (toUnit - fromUnit) * kUnit - kGap + 5.0, bottom - top), 4, 4);
    };
    // Every main row must add up to 15 units to fill this well; the Tab row, for one, is 1.5 + 12
    // + 1.5. A changed key width has to be made up elsewhere in its row.
    well(0, 15, wellTop, wellBottom);
    well(kNavColumn, kNavColumn + 3, wellTop, kRowY[2] + kCapHeight + 2.5);
    well(kNavColumn + 1, kNavColumn + 2, kRowY[4] - 2.5, wellBottom);
    well(kPadColumn, kPadColumn + 4, wellTop, wellBottom);
    well(0, 15, kRowY[0] - 2.5, kRowY[0] + kCapHeight + 2.5);
    well(kNavColumn, kNavColumn + 3, kRowY[0] - 2.5, kRowY[0] + kCapHeight + 2.5);

    // Lock lamps above the keypad.
    const qreal lampY = kRowY[0] + 11;
    const char* names[3] = {"Num", "Caps", "Scroll"};
    for (int i = 0; i < 3; ++i) {
        // Lamps stand 1.3 units, 50.7 px, apart, so their 40 px wide captions cannot run into each
        // other.
        const QPointF c(kLeft + (kPadColumn + 0.5 + i * 1.3) * kUnit, lampY);
        QRadialGradient glow(c, 4);
        // The lamps are part of the picture: Num is painted lit and the other two dark, whatever
        // the real lock state is.
        glow.setColorAt(0, i == 0 ? QColor(0xff, 0xe6, 0x8a) : QColor(0x6a, 0x6c, 0x70));
        glow.setColorAt(1, i == 0 ? QColor(0xff, 0x9a, 0x00) : QColor(0x3a, 0x3c, 0x40));
        p.setPen(QPen(QColor(0x10, 0x10, 0x12), 0.8));
        p.setBrush(glow);
        p.drawEllipse(c, 3.2, 3.2);
        p.setPen(QColor(0xc8, 0xca, 0xce));
        p.setFont(latinFont(7));
        p.drawText(QRectF(c.x() - 20, c.y() + 5, 40, 10), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromLatin1(names[i]));
    }
}

}  // namespace

// The order of the result is also the painting order. Preset names are translated during the call,
// so they come out in the language whose translator is installed at that moment.
std::vector<KeyboardMapKey> keyboardMapLayout() {
    std::vector<KeyboardMapKey> keys;
    // F row.
    layRow(keys, 0, 0, {{1, 27, "Esc"}, {1, 0, nullptr}, {1, 112, "F1"}, {1, 113, "F2"},
                        {1, 114, "F3"}, {1, 115, "F4"}, {0.5, 0, nullptr}, {1, 116, "F5"},
                        {1, 117, "F6"}, {1, 118, "F7"}, {1, 119, "F8"}, {0.5, 0, nullptr},
                        {1, 120, "F9"}, {1, 121, "F10"}, {1, 122, "F11"}, {1, 123, "F12"}});
    layRow(keys, 0, kNavColumn, {{1, 44, "PrtSc"}, {1, 145, "ScrLk"}, {1, 19, "Pause"}});
    // Number row.
    layRow(keys, 1, 0, {{1, 192, "`", "~"}, {1, '1', "1", "!"}, {1, '2', "2", "@"},
                        {1, '3', "3", "#"}, {1, '4', "4", "$"}, {1, '5', "5", "%"},
                        {1, '6', "6", "^"}, {1, '7', "7", "&"}, {1, '8', "8", "*"},
                        {1, '9', "9", "("}, {1, '0', "0", ")"}, {1, 189, "-", "_"},
                        {1, 187, "=", "+"}, {2, 8, "Backspace"}});
    layRow(keys, 1, kNavColumn, {{1, 45, "Ins"}, {1, 36, "Home"}, {1, 33, "PgUp"}});
    layRow(keys, 1, kPadColumn, {{1, 144, "Num"}, {1, 111, "/"}, {1, 106, "*"}, {1, 109, "-"}});
    // Letter rows.
    layRow(keys, 2, 0, {{1.5, 9, "Tab"}, {1, 'Q', "Q"}, {1, 'W', "W"}, {1, 'E', "E"},
                        {1, 'R', "R"}, {1, 'T', "T"}, {1, 'Y', "Y"}, {1, 'U', "U"},
                        {1, 'I', "I"}, {1, 'O', "O"}, {1, 'P', "P"}, {1, 219, "[", "{"},
                        {1, 221, "]", "}"}, {1.5, 220, "\\", "|"}});
    layRow(keys, 2, kNavColumn, {{1, 46, "Del"}, {1, 35, "End"}, {1, 34, "PgDn"}});
    // The + is laid on row 2 and hangs down into row 3, so the keypad's row 3 stops after three
    // keys.
    layRow(keys, 2, kPadColumn, {{1, 103, "7"}, {1, 104, "8"}, {1, 105, "9"}, {1, 107, "+", nullptr, 2}});
    layRow(keys, 3, 0, {{1.75, 20, "Caps Lock"}, {1, 'A', "A"}, {1, 'S', "S"}, {1, 'D', "D"},
                        {1, 'F', "F"}, {1, 'G', "G"}, {1, 'H', "H"}, {1, 'J', "J"},
                        {1, 'K', "K"}, {1, 'L', "L"}, {1, 186, ";", ":"}, {1, 222, "'", "\""},
                        {2.25, 13, "Enter"}});
    layRow(keys, 3, kPadColumn, {{1, 100, "4"}, {1, 101, "5"}, {1, 102, "6"}});
    // Both Shift keys carry code 16, so whatever the tables hold for that code goes to both caps.
    layRow(keys, 4, 0, {{2.25, 16, "Shift"}, {1, 'Z', "Z"}, {1, 'X', "X"}, {1, 'C', "C"},
                        {1, 'V', "V"}, {1, 'B', "B"}, {1, 'N', "N"}, {1, 'M', "M"},
                        {1, 188, ",", "<"}, {1, 190, ".", ">"}, {1, 191, "/", "?"},
                        {2.75, 16, "Shift"}});
    layRow(keys, 4, kNavColumn + 1, {{1, 38, "\u2191"}});
    layRow(keys, 4, kPadColumn, {{1, 97, "1"}, {1, 98, "2"}, {1, 99, "3"}, {1, 13, "Enter"}});

    // What each key does in this program, straight from the tables.
    for (KeyboardMapKey& k : keys) {
        // Keypad keys are told apart by position, since a code may be shared. They start at x =
        // 747.5 and the column before them at 689; the 1 px allowance absorbs rounding. They all
        // stay Plain.
        const bool onKeypad = k.rect.left() >= kLeft + kPadColumn * kUnit - 1;
        if (onKeypad) continue;  // the keypad's Enter shares the main Enter's code
        // The note table is asked first, so a code found in both tables counts as a playing key
        // and shows no preset name.
        if (const play::KeyEntry* e = play::keyForCode(k.keyCode)) {
            k.kind = KeyboardMapKey::Kind::Playing;
            k.label = QString::number(e->degree);
            k.dots = dotsFor(e->reg);
        } else if (const play::Preset* pr = play::presetForCode(k.keyCode)) {
            k.kind = KeyboardMapKey::Kind::Preset;
            k.label = QCoreApplication::translate("KeyboardMap", pr->label);
        }
    }
    return keys;
}

QImage keyboardMapImage(qreal devicePixelRatio) {
    // A zero or negative ratio would give an image without pixels, so it is treated as 1.
    if (devicePixelRatio <= 0) devicePixelRatio = 1.0;
    QImage image(kKeyboardMapSize * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so that everything below can draw in the 910 × 192 logical
    // coordinates at any ratio.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels; clearing it also leaves the corners outside the rounded
    // case transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paintCase(p);
    for (const KeyboardMapKey& k : keyboardMapLayout()) {
        paintCap(p, k.rect, k.kind == KeyboardMapKey::Kind::Playing);
        paintLegends(p, k);
        if (k.kind == KeyboardMapKey::Kind::Playing) paintNoteDigit(p, k);
        if (k.kind == KeyboardMapKey::Kind::Preset) paintPresetName(p, k);
    }
    return image;
}

// Paints into the image for good and has no way to put a key out again: for a different set of
// keys, start from an unlit map. The image must still carry its device pixel ratio, or the caps
// land in the wrong place.
void paintLitKeys(QImage& map, const std::vector<std::int16_t>& keyCodes) {
    // Leaving before a painter exists also spares an image that shares its pixels from being
    // copied for nothing.
    if (keyCodes.empty()) return;
    QPainter p(&map);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Taken by value because the rectangle is moved below.
    for (KeyboardMapKey k : keyboardMapLayout()) {
        // Codes of preset and plain keys are passed over without effect, and so is a keypad cap
        // that shares a playing key's code.
        if (k.kind != KeyboardMapKey::Kind::Playing) continue;
        if (std::find(keyCodes.begin(), keyCodes.end(), k.keyCode) == keyCodes.end()) continue;
        paintLitCap(p, k.rect);
        // Moved only now, because paintLitCap sinks the cap by itself; moving it earlier would
        // sink the cap by two pixels. The legends and digit need the same 1 px to sit right on the
        // lowered face.
        k.rect.translate(0, 1.0);
        paintLegends(p, k);
        paintNoteDigit(p, k);
    }
}

// The paint is translucent, so calling this twice on one image deepens the green. Codes that
// belong to no playing key are ignored.
void paintNextKeys(QImage& map, const std::vector<std::int16_t>& keyCodes) {
    if (keyCodes.empty()) return;
    QPainter p(&map);
    p.setRenderHints(QPainter::Antialiasing);
    for (const KeyboardMapKey& k : keyboardMapLayout()) {
        if (k.kind != KeyboardMapKey::Kind::Playing) continue;
        if (std::find(keyCodes.begin(), keyCodes.end(), k.keyCode) == keyCodes.end()) continue;
        paintNextCap(p, k.rect);
    }
}

}  // namespace app
