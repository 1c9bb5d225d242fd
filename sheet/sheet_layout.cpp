#include "sheet/sheet_layout.h"

#include <cstring>

namespace sheet_layout {
namespace {

using layout::kNone;
constexpr layout::Font kButton{"宋体", 12, true};
constexpr layout::Font kCaption{"宋体", 10.5, false};
constexpr std::int32_t kStrip = 0xC0FFFF;
constexpr std::int32_t kFace = 0xC0C0FF;

// clang-format off
const Control kControls[] = {
    // Direct children of yupuct, topmost first.
    {"Picture1", -1, Kind::Picture, "yupuct", 1500, 555, 12000, 8400, nullptr, kNone, kNone, {}, false, ":/sheet_background.svg"},
    {"Frame1", -1, Kind::Frame, "yupuct", 3360, 8970, 8280, 675, nullptr, kStrip, kNone, {}},
    {"CommonDialog1", -1, Kind::OpenDialog, "yupuct", 0, 0, 0, 0, nullptr, kNone, kNone, {}},
    {"Timer1", -1, Kind::Timer, "yupuct", 0, 0, 0, 0, nullptr, kNone, kNone, {}},
    {"Label1", -1, Kind::Label, "yupuct", 1320, 45, 2775, 300, "木叶蝉电子琴_V4.1", kNone, 0xC0FFFF, {"宋体", 15, true}, true},

    // Child of Picture1 (measured in pixels there; the table keeps twips like every other row).
    {"Image1", -1, Kind::Image, "Picture1", 0, 0, 12000, 8325, nullptr, kNone, kNone, {}},

    // Children of Frame1 (the control strip), topmost first.
    {"fhzjm", -1, Kind::Button, "Frame1", 5160, 350, 3000, 360, "返回主界面", kFace, kNone, kButton},
    {"yzyy", -1, Kind::Button, "Frame1", 6705, 0, 1455, 360, "演   奏", kFace, kNone, kButton},
    {"dryp", -1, Kind::Button, "Frame1", 5160, 0, 1335, 360, "导入乐谱", kFace, kNone, kButton},
    {"YD", -1, Kind::ComboEditable, "Frame1", 600, 80, 1575, 300, nullptr, kStrip, kNone, {}},
    {"SD", -1, Kind::ComboEditable, "Frame1", 600, 380, 1575, 300, nullptr, kStrip, kNone, {}},
    {"ComSounds", -1, Kind::DropList, "Frame1", 2760, 380, 2265, 300, nullptr, kStrip, 0xC00000, {}},
    {"ComDevies", -1, Kind::DropList, "Frame1", 2760, 80, 2265, 300, nullptr, kStrip, 0xC04000, {}},
    {"Label7", -1, Kind::Label, "Frame1", 120, 125, 495, 260, "音调", kStrip, 0xFF0000, kCaption},
    {"速度", -1, Kind::Label, "Frame1", 120, 400, 495, 260, "速度", kStrip, 0xFF0000, kCaption},
    {"Label4", 1, Kind::Label, "Frame1", 2280, 405, 495, 255, "乐器", kStrip, 0xFF0000, kCaption},
    {"Label4", 0, Kind::Label, "Frame1", 2280, 120, 495, 255, "设备", kStrip, 0xFF0000, kCaption},
};
// clang-format on

}  // namespace

std::span<const Control> yupuctControls() { return kControls; }

const Control* findYupuct(const char* name, int index) {
    for (const auto& c : kControls) {
        if (std::strcmp(c.name, name) == 0 && c.index == index) return &c;
    }
    return nullptr;
}

}  // namespace sheet_layout
