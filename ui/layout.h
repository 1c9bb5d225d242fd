#pragma once
// The schema both windows' layouts are written in. Positions and sizes are in twips (15 to the
// pixel) from the top-left corner of the container; within one container the rows are in
// stacking order, topmost first. ui::buildControls (control_factory.h) makes the widgets from a
// table of these rows; the tests read the same tables.
#include <QRect>
#include <cstdint>

namespace ui {

constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) {
    // Round half away from zero, so negative positions (controls outside the panel) stay put.
    return twips >= 0 ? (twips * 2 + kTwipsPerPixel) / (2 * kTwipsPerPixel)
                      : -((-twips * 2 + kTwipsPerPixel) / (2 * kTwipsPerPixel));
}
inline QRect toPixels(const QRect& twips) {
    return QRect(px(twips.left()), px(twips.top()), px(twips.width()), px(twips.height()));
}

enum class Kind {
    Button,     // flat push button painted in its face colour
    Timer,      // a plain timer; never visible
    StepTimer,  // the score player's timer, on absolute deadlines
    TextBox,    // multi-line, vertical scroll bar
    FileList,
    Picture,  // picture box: a container, or a label showing a picture
    Frame,    // frame without caption: a coloured container
    Label,
    ComboEditable,  // combo box with an edit field
    DropList,       // drop-down list, pick only
    Image,          // clickable icon that stretches its picture to its size
    OpenDialog,     // open-file dialog, never visible
    Custom,         // made by the window itself (the recorder, the animation, the sheet picture)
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
    // What a picture box shows: an SVG resource (":/…"), or a name the window fills in itself.
    const char* picture = nullptr;
    int timerInterval = 0;  // ms, for timers
    // A picture drawn at its own size (in pixels) from the top-left corner, cut off at the
    // box's edges; 0 × 0 stretches it to the box.
    int pictureWidth = 0, pictureHeight = 0;
};

}  // namespace ui
