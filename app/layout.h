#pragma once
// The windows' layouts as data. Positions and sizes are in twips (15 to the pixel) from the
// top-left corner of the container; within one container the rows are in stacking order,
// topmost first. The windows build their controls from these tables; the tests read them too.
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <span>

namespace layout {

constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) {
    // Round half away from zero, so negative positions (controls outside the panel) stay put.
    return twips >= 0 ? (twips * 2 + kTwipsPerPixel) / (2 * kTwipsPerPixel)
                      : -((-twips * 2 + kTwipsPerPixel) / (2 * kTwipsPerPixel));
}

enum class Kind {
    Button,         // flat push button painted in its face colour
    Timer,
    TextBox,        // multi-line, vertical scroll bar
    FileList,
    Picture,        // picture box (a container or a picture)
    Label,
    ComboEditable,  // combo box with an edit field
    DropList,       // drop-down list, pick only
    Recorder,       // the wave recorder control (never visible)
    Animation,
    Image,          // stretches its picture to its size
};

// Colours as 0xRRGGBB; kNone leaves the toolkit's default, kWindowBg the system's window colour.
constexpr std::int32_t kNone = -1;
constexpr std::int32_t kWindowBg = -2;
constexpr std::int32_t kWindowText = -3;

struct Font {
    const char* family = nullptr;  // GB2312 name, mapped to an installed face at start-up
    double points = 0;
    bool bold = false;
};

struct Control {
    const char* name;
    int index;  // element of a control array, or -1
    Kind kind;
    const char* parent;
    int left, top, width, height;  // twips
    const char* text;
    const char* tip;
    std::int32_t background;  // face colour for buttons
    std::int32_t foreground;
    Font font;
    bool visible;
    bool enabled;
    bool transparent = false;  // labels drawn without their own background
    bool centred = false;
    const char* picture = nullptr;  // resource path of the picture it shows
    int timerInterval = 0;          // ms, for timers
};

// All controls of the main window except the 65 keys, per container in stacking order.
std::span<const Control> form1Controls();
const Control* findForm1(const char* name, int index = -1);

// The on-screen keys: index i is the semitone above the lowest C.
constexpr int kKeyCount = 65;
constexpr bool isBlackKey(int i) {
    const int s = i % 12;
    return s == 1 || s == 3 || s == 6 || s == 8 || s == 10;
}
// Design rectangle of key i in twips (the last key sits 15 twips left of the rule).
QRect keyRectTwips(int i);
inline QRect toPixels(const QRect& twips) {
    return QRect(px(twips.left()), px(twips.top()), px(twips.width()), px(twips.height()));
}

// Item lists of the key and speed lists; both windows use them.
extern const std::array<const char*, 12> kKeyItems;
extern const std::array<const char*, 13> kSpeedItems;
constexpr int kDefaultSpeedIndex = 6;  // "90 拍/分"

// The main window.
constexpr int kForm1ClientWidth = 15000, kForm1ClientHeight = 6030;
constexpr std::uint32_t kForm1KeyColour = 0x008000;

}  // namespace layout
