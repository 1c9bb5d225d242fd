#pragma once
// The score-sheet window's layout as data, in the form of the main window's table (app/layout.h):
// twips from the container's top-left corner, rows per container in stacking order, topmost
// first.
#include <cstdint>
#include <span>

#include "app/layout.h"

namespace sheet_layout {

enum class Kind {
    Button,         // flat push button in its face colour
    Timer,
    Picture,        // picture box: a container showing a picture as its background
    Frame,          // frame without caption: a coloured container
    Label,
    ComboEditable,  // combo box with an edit field
    DropList,       // drop-down list, pick only
    Image,          // the imported sheet
    OpenDialog,     // open-file dialog, never visible
};

struct Control {
    const char* name;
    int index;  // element of a control array, or -1
    Kind kind;
    const char* parent;
    int left, top, width, height;  // twips
    const char* text;
    std::int32_t background;  // 0xRRGGBB, face colour for buttons, or layout::kNone
    std::int32_t foreground;
    layout::Font font;
    bool transparent = false;       // labels drawn without their own background
    const char* picture = nullptr;  // resource path of a picture box's background
};

std::span<const Control> yupuctControls();
const Control* findYupuct(const char* name, int index = -1);

constexpr int kClientWidth = 15015, kClientHeight = 10770;  // 1001 × 718 px
constexpr std::uint32_t kKeyColour = 0x00FF00;
// Picture G, the window's outline, drawn at the top-left at its own size.
constexpr int kSkinWidth = 1000, kSkinHeight = 720;
// Picture F, the sheet area's background, drawn at the area's top-left at its own size.
constexpr int kBackgroundWidth = 800, kBackgroundHeight = 600;

}  // namespace sheet_layout
