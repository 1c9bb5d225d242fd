#pragma once
// Where an imported sheet lies in the 800 × 555 sheet area, and at what size. A sheet that fits
// is shown at its own size, centred across; a taller one is scaled to the area's height first,
// and then one still wider than the area to its width, so nothing of it is ever cut off.
#include <QSize>

namespace sheet {

inline constexpr int kAreaWidth = 800;
inline constexpr int kAreaHeight = 555;

struct SheetFit {
    int left = 0;  // from the area's left edge; the top is always 0
    QSize size;    // the picture's size on screen
    bool stretch = false;  // drawn scaled to `size` rather than at its own size
    friend bool operator==(const SheetFit&, const SheetFit&) = default;
};

// Whole pixels: each scaled side is rounded to the nearest pixel (halves up) and is at least 1;
// the left edge takes the lower half of the spare width, so the picture never crosses the
// area's right edge.
SheetFit fitSheet(QSize natural);

}  // namespace sheet
