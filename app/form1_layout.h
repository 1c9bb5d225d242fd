#pragma once
// The main window's layout as data, in the schema of ui/layout.h: every control but the 65 keys,
// per container in stacking order, and the rule that places the keys.
#include <span>

#include "ui/layout.h"

namespace app {

// All controls of the main window except the 65 keys, per container in stacking order.
std::span<const ui::Control> form1Controls();
const ui::Control* findForm1(const char* name, int index = -1);

// The on-screen keys: index i is the semitone above the lowest C.
constexpr int kKeyCount = 65;
constexpr bool isBlackKey(int i) {
    const int s = i % 12;
    return s == 1 || s == 3 || s == 6 || s == 8 || s == 10;
}
// Design rectangle of key i in twips (the last key sits 15 twips left of the rule).
QRect keyRectTwips(int i);

// The main window.
constexpr int kForm1ClientWidth = 15000, kForm1ClientHeight = 6030;
constexpr std::uint32_t kForm1KeyColour = 0x008000;

}  // namespace app
