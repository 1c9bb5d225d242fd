/*
 * Holds the main window's design as one constant table and one formula, both in twips.
 * Form1::buildControls() hands the table to the control factory and then looks the controls up by
 * name, so a renamed entry must be renamed there too. Each entry names its parent, and the order
 * within a parent is the stacking order, topmost first. The keys are not in the table:
 * Form1::makeKeys() takes their places from the formula and turns them into pixels. They exist
 * before the controls do and are raised again when Label2 is made, which puts them above it.
 */
#include "app/form1_layout.h"

#include "ui/control_factory.h"

namespace app {
namespace {

using ui::Control;
using ui::Font;
using ui::Kind;
using ui::kNone;


// Fonts that several entries share, so a change here reaches all of them: kKai the two score
// buttons, kSongBig the four tall panel buttons, kSong12 the speed list, the panel's labels and
// the recorder's text line.
constexpr Font kKai{"楷体_GB2312", 10.5, true};
constexpr Font kSongBig{"宋体", 14.25, true};
constexpr Font kSong12{"宋体", 12, false};

// clang-format off
const Control kControls[] = {
    // Direct children of Form1, topmost first.
    {"Command4", -1, Kind::Button, "Form1", 13230, 2700, 1095, 330, QT_TRANSLATE_NOOP("Form1", "保存乐谱"), nullptr, 0xC0C0FF, kNone, kKai, true, false},
    {"Command3", -1, Kind::Button, "Form1", 11640, 2700, 1575, 330, QT_TRANSLATE_NOOP("Form1", "暂停演奏"), nullptr, 0xC0C0FF, kNone, kKai, true, false},
    {"Timer3", -1, Kind::StepTimer, "Form1", 0, 0, 0, 0, nullptr, nullptr, kNone, kNone, {}, false, false, false, false, nullptr, 20},
    {"Text3", -1, Kind::TextBox, "Form1", 9765, 3000, 4575, 2940, "", nullptr, 0xFFC0FF, 0xC00000, {"宋体", 14.25, false}, false, true},
    {"File1", -1, Kind::FileList, "Form1", 645, 3000, 5475, 2790, nullptr, nullptr, 0xC0FFFF, kNone, {}, false, true},
    {"谱", -1, Kind::Picture, "Form1", 645, 3000, 13695, 2925, nullptr, nullptr, kNone, kNone, {}, false, true, false, false, "keyboard-map"},
    {"Picture3", -1, Kind::Picture, "Form1", 6600, 90, 1845, 2520, nullptr, nullptr, kNone, kNone, {}, true, false},
    {"Picture2", -1, Kind::Picture, "Form1", 3600, 0, 8025, 2730, nullptr, nullptr, 0xC0C0C0, kNone, {}, true, true},
    {"Timer1", -1, Kind::Timer, "Form1", 0, 0, 0, 0, nullptr, nullptr, kNone, kNone, {}, false, false, false, false, nullptr, 80},
    // (the 65 keys come here in the stacking order)
    {"Label2", -1, Kind::Label, "Form1", 9840, 2775, 1650, 225, QT_TRANSLATE_NOOP("Form1", "乐谱显示与编辑窗口"), nullptr, kNone, 0xFFFF00, {}, true, true, true},
    {"Label1", -1, Kind::Label, "Form1", 645, 2700, 13695, 315, QT_TRANSLATE_NOOP("Form1", "消    音    板"), nullptr, 0xFF8000, 0x0000C0, {"宋体", 15, false}, true, true, false, true},
    {"Label9", -1, Kind::Label, "Form1", 480, 45, 2895, 330, QT_TRANSLATE_NOOP("Form1", "木叶蝉电子琴_V4.1"), nullptr, 0x808080, 0xFFFFFF, {"宋体", 15.75, true}, true, true},

    // Child of Picture3.
    {"ShockwaveFlash1", -1, Kind::Custom, "Picture3", 0, 0, 1800, 2520, nullptr, nullptr, kNone, kNone, {}, true, true},

    // Children of Picture2 (the control panel), topmost first.
    {"Picture4", -1, Kind::Picture, "Picture2", 4920, 1530, 2910, 1095, nullptr, nullptr, kNone, kNone, {}, true, true, false, false, ":/cassette.svg"},
    {"Command1", -1, Kind::Button, "Picture2", 1485, 2040, 1275, 465, QT_TRANSLATE_NOOP("Form1", "退 出"), QT_TRANSLATE_NOOP("Form1", "退出程序！"), 0xC0C0FF, kNone, {"新宋体", 15, true}, true, true},
    {"帮助", -1, Kind::Button, "Picture2", 120, 2040, 1275, 465, QT_TRANSLATE_NOOP("Form1", "帮 助"), QT_TRANSLATE_NOOP("Form1", "查看使用方法和技巧！"), 0xC0C0FF, kNone, {"宋体", 15, true}, true, true},
    {"SD", -1, Kind::ComboEditable, "Picture2", 720, 695, 2040, 360, nullptr, nullptr, 0xFFE0C0, kNone, kSong12, true, true},
    {"YD", -1, Kind::ComboEditable, "Picture2", 720, 210, 2040, 360, nullptr, nullptr, 0xFFE0C0, kNone, {"黑体", 12, false}, true, true},
    {"MMC", -1, Kind::Custom, "Picture2", 5160, -570, 1680, 570, nullptr, nullptr, kNone, kNone, {}, false, true},
    {"yplz", -1, Kind::Button, "Picture2", 5040, 75, 495, 1410, QT_TRANSLATE_NOOP("Form1", "录音机开"), QT_TRANSLATE_NOOP("Form1", "把自动演奏或键盘演奏的音乐录制为wav音频文件！"), 0xFFE0C0, kNone, kSongBig, true, true},
    {"XSYP", -1, Kind::Button, "Picture2", 7320, 75, 495, 1410, QT_TRANSLATE_NOOP("Form1", "显示乐谱"), QT_TRANSLATE_NOOP("Form1", "使用具有乐谱显示功能的窗口进行演奏！"), 0xFFE0C0, kNone, kSongBig, true, true},
    {"Command2", -1, Kind::Button, "Picture2", 6560, 75, 495, 1410, QT_TRANSLATE_NOOP("Form1", "自动演奏"), QT_TRANSLATE_NOOP("Form1", "自动演奏已经记录的乐谱文件！"), 0xFFE0C0, kNone, kSongBig, true, true},
    {"键盘", -1, Kind::Button, "Picture2", 5800, 75, 495, 1410, QT_TRANSLATE_NOOP("Form1", "键盘演奏"), QT_TRANSLATE_NOOP("Form1", "用电脑键盘进行音乐演奏！"), 0xFFE0C0, kNone, kSongBig, true, true},
    {"ComDevies", -1, Kind::DropList, "Picture2", 720, 1180, 2040, 300, nullptr, nullptr, 0xFFFFFF, 0xC04000, {}, true, true},
    {"ComSounds", -1, Kind::DropList, "Picture2", 720, 1605, 2040, 300, nullptr, nullptr, 0xFFFFFF, 0xC00000, {}, true, true},
    {"Label7", -1, Kind::Label, "Picture2", 120, 240, 555, 300, QT_TRANSLATE_NOOP("Form1", "音调"), nullptr, 0xC0C0C0, 0xFF0000, kSong12, true, true},
    {"Label6", -1, Kind::Label, "Picture2", 120, 720, 555, 300, QT_TRANSLATE_NOOP("Form1", "速度"), nullptr, 0xC0C0C0, 0xFF0000, kSong12, true, true},
    {"Label4", 0, Kind::Label, "Picture2", 120, 1200, 555, 300, QT_TRANSLATE_NOOP("Form1", "设备"), nullptr, 0xC0C0C0, 0xFF0000, kSong12, true, true},
    {"Label4", 1, Kind::Label, "Picture2", 120, 1680, 675, 300, QT_TRANSLATE_NOOP("Form1", "乐器"), nullptr, 0xC0C0C0, 0xFF0000, kSong12, true, true},

    // Children of Picture4 (the recorder panel), topmost first; the icons stretch their picture.
    {"Image1", 0, Kind::Image, "Picture4", -750, 0, 675, 675, nullptr, nullptr, kNone, kNone, {}, false, true, false, false, ":/icon_play.svg"},
    {"Label8", -1, Kind::Label, "Picture4", 30, 690, 2745, 300, "", nullptr, kNone, 0xFFFFFF, kSong12, true, true, true, true},
    {"Image1", 4, Kind::Image, "Picture4", 2190, 15, 675, 675, nullptr, nullptr, kNone, kNone, {}, false, true, false, false, ":/icon_save.svg"},
    {"Image1", 3, Kind::Image, "Picture4", 1460, 15, 675, 675, nullptr, nullptr, kNone, kNone, {}, false, true, false, false, ":/icon_record.svg"},
    {"Image1", 2, Kind::Image, "Picture4", 730, 15, 675, 675, nullptr, nullptr, kNone, kNone, {}, false, true, false, false, ":/icon_stop.svg"},
    {"Image1", 1, Kind::Image, "Picture4", 15, 15, 675, 675, nullptr, nullptr, kNone, kNone, {}, false, true, false, false, ":/icon_play.svg"},
};
// clang-format on

}  // namespace

// The span looks into a constant array that lives as long as the program, so callers may keep it
// or pointers into it.
std::span<const ui::Control> form1Controls() { return kControls; }

// Entries that share a name, such as Label4 and Image1, are told apart by index; a control that
// stands alone carries -1, the default.
const ui::Control* findForm1(const char* name, int index) { return ui::findControl(kControls, name, index); }

// The caller must keep i within 0 to kKeyCount - 1, as nothing here checks it; a negative i would
// index before the start of whiteStep.
QRect keyRectTwips(int i) {
    // White keys below each semitone within its octave. The entries of black keys go unused, since
    // those keys are placed from their white neighbour.
    constexpr int whiteStep[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    const int octave = i / 12;
    const int s = i % 12;
    // White keys to the left of this one on the whole keyboard: key 64 is octave 5, semitone 4, so
    // 7 * 5 + 2 = 37.
    const int w = 7 * octave + whiteStep[s];
    // A black key falls through to the call at the end. No two black keys are adjacent, so key i -
    // 1 is white and the recursion is one call deep: key 13 asks for key 12, whose left is 645 +
    // 360 * 7 = 3165, and lands at 3390.
    if (!isBlackKey(i)) {
        // For the last key the rule would give 645 + 360 * 37 = 13965, and its right edge at 14345
        // would pass the end of the Label1 strip at 14340; from 13950 it ends at 14330.
        const int left = i == kKeyCount - 1 ? 13950 : 645 + 360 * w;
        // The width exceeds the 360 step, so neighbouring white keys overlap by 20 twips. A black
        // key reaches 145 twips into the next white key, which is why Form1::raiseKeys() must keep
        // the black ones on top.
        return QRect(left, 3000, 380, 2835);
    }
    // A black key sits 225 twips right of the white key below it.
    return QRect(keyRectTwips(i - 1).left() + 225, 3000, 280, 1935);
}

}  // namespace app
