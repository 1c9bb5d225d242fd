#pragma once
// The score-sheet window's layout as data, in the schema of ui/layout.h.
#include <cstdint>
#include <span>

#include "ui/layout.h"

namespace sheet {

std::span<const ui::Control> yupuctControls();
const ui::Control* findYupuct(const char* name, int index = -1);

constexpr int kClientWidth = 15015, kClientHeight = 10770;  // 1001 × 718 px
constexpr std::uint32_t kKeyColour = 0x00FF00;
// Picture G, the window's outline, drawn at the top-left at its own size.
constexpr int kSkinWidth = 1000, kSkinHeight = 720;
// Picture F, the sheet area's background, drawn at the area's top-left at its own size.
constexpr int kBackgroundWidth = 800, kBackgroundHeight = 600;

}  // namespace sheet
