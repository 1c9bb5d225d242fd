#include "sheet/fitting.h"

#include <QtGlobal>
#include <algorithm>

namespace sheet {
namespace {
// round(target × side ÷ base), at least 1. Sides come from pictures up to tens of megapixels:
// 64-bit products.
int scaled(qint64 target, qint64 side, qint64 base) {
    return static_cast<int>(std::max<qint64>(1, (2 * target * side + base) / (2 * base)));
}
}  // namespace

SheetFit fitSheet(QSize natural) {
    SheetFit fit;
    int width = natural.width();
    int height = natural.height();
    if (height > kAreaHeight) {
        width = scaled(kAreaHeight, width, height);
        height = kAreaHeight;
        fit.stretch = true;
        fit.left = (kAreaWidth - width) / 2;
    }
    if (width > kAreaWidth) {
        height = scaled(kAreaWidth, height, width);
        width = kAreaWidth;
        fit.stretch = true;
        fit.left = 0;
    } else if (width < kAreaWidth) {
        fit.left = (kAreaWidth - width) / 2;
    }
    fit.size = QSize(width, height);
    return fit;
}

}  // namespace sheet
