#include "sheet/sheet_key_lights.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "play/keytable.h"
#include "sheet/yupuct_state.h"

namespace sheet {

namespace {
// The row as resources/sheet_window.svg draws it: keys of 34 × 40 every 39 px from (228, 653),
// the top face 27 × 30 at (3.5, 2) in each. The widget lies over the row with room for a glow.
constexpr QPointF kRowOrigin(228, 653);
constexpr qreal kPitch = 39, kKeyWidth = 34, kKeyHeight = 40, kGlow = 4;
}  // namespace

int sheetKeyForOffset(int offset) {
    for (const play::KeyEntry& e : play::kKeyTable) {
        if (e.offset != offset || e.degree == 0) continue;
        const int octave = e.offset / 12;  // 2 is the middle register
        return (octave % 2 == 0 ? 0 : 7) + e.degree - 1;
    }
    return -1;
}

SheetKeyLights::SheetKeyLights(const YupuctState& state, QWidget* parent)
    : QWidget(parent), st_(state) {
    setAttribute(Qt::WA_TransparentForMouseEvents);  // pressing the artwork still moves the window
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(QRectF(kRowOrigin - QPointF(kGlow, kGlow),
                       QSizeF(kPitch * (kSheetKeyCount - 1) + kKeyWidth + 2 * kGlow,
                              kKeyHeight + 2 * kGlow))
                    .toAlignedRect());
    connect(&watch_, &ui::NoteWatch::changed, this, &SheetKeyLights::refresh);
}

QRectF SheetKeyLights::keyRect(int i) {
    return QRectF(kGlow + kPitch * i, kGlow, kKeyWidth, kKeyHeight);
}

void SheetKeyLights::refresh() {
    const std::bitset<128> sounding = ui::NoteWatch::sounding();
    std::bitset<kSheetKeyCount> lit;
    for (int note = 0; note < 128; ++note) {
        if (!sounding.test(static_cast<std::size_t>(note))) continue;
        const int key = sheetKeyForOffset(note - st_.BasePitch);
        if (key >= 0) lit.set(static_cast<std::size_t>(key));
    }
    if (lit == lit_) return;
    lit_ = lit;
    update();
}

void SheetKeyLights::paintEvent(QPaintEvent*) {
    if (lit_.none()) return;  // the artwork's own keys show through
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kSheetKeyCount; ++i) {
        if (!lit_.test(static_cast<std::size_t>(i))) continue;
        const QRectF key = keyRect(i);
        // Glow, then the key sunk a pixel with its face lit amber, as on the main window's map.
        p.setPen(Qt::NoPen);
        for (int g = 3; g >= 1; --g) {
            p.setBrush(QColor(0xff, 0x9a, 0x00, 50));
            p.drawRoundedRect(key.adjusted(-g, -g, g, g), 4 + g, 4 + g);
        }
        const QRectF sunk = key.translated(0, 1);
        p.setBrush(QColor(0x9a, 0x4a, 0x00));
        p.drawRoundedRect(sunk, 4, 4);
        p.setBrush(QColor(0xe0, 0x80, 0x00));
        p.drawRoundedRect(sunk.adjusted(0.5, 0.5, -0.5, -1.5), 3.5, 3.5);
        const QRectF face(sunk.left() + 3.5, sunk.top() + 2, 27, 30);
        QRadialGradient lamp(face.center(), face.width() * 0.8);
        lamp.setColorAt(0.0, QColor(0xff, 0xf2, 0xb0));
        lamp.setColorAt(0.6, QColor(0xff, 0xd0, 0x50));
        lamp.setColorAt(1.0, QColor(0xff, 0xa8, 0x1a));
        p.setPen(QPen(QColor(0xc0, 0x60, 0x00), 0.8));
        p.setBrush(lamp);
        p.drawRoundedRect(face, 3, 3);
    }
}

}  // namespace sheet
