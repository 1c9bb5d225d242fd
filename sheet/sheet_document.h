#pragma once
// A sheet file as the score-sheet window shows it: one picture (GIF, PNG, JPEG, BMP, WebP, or an
// SVG drawn at its own size), or pages (a PDF through Poppler, a TIFF of several pages). Every
// reading is held to limits, so a damaged, hostile or enormous file is refused with a message
// rather than hanging or eating memory.
#include <QImage>
#include <QSizeF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>

namespace sheet {

// More pages than this are refused: a sheet of music has tens, and a file that claims 100,000
// costs seconds of Poppler's time for nothing anyone plays from.
inline constexpr int kMaxSheetPages = 2000;
// A page is never rendered to more pixels than this, however far it is zoomed.
inline constexpr qint64 kMaxPagePixels = 24'000'000;

// A size of the same aspect as `natural` and at most `maxPixels` pixels, at least one each way.
inline QSize withinPixels(QSizeF natural, qint64 maxPixels) {
    QSizeF s = natural;
    if (s.width() * s.height() > maxPixels) s *= std::sqrt(maxPixels / (s.width() * s.height()));
    return QSize(std::max(1, int(std::lround(s.width()))), std::max(1, int(std::lround(s.height()))));
}

// Pages, rendered one at a time. Render() may be called from one worker thread at a time.
class SheetPages {
public:
    virtual ~SheetPages() = default;
    virtual int count() const = 0;
    // The page's own size in pixels at 96 dpi.
    virtual QSizeF size(int page) const = 0;
    // The page drawn at `pixels` (which keeps its aspect), on white; a null image on failure.
    virtual QImage render(int page, QSize pixels) = 0;
};

struct SheetFile {
    QImage picture;                      // a picture (kept at most at keptPictureSize), or
    QSize natural;                       // the picture's own size
    std::shared_ptr<SheetPages> pages;   // pages
    QString message;                     // why neither, in Chinese for the user
    bool ok() const { return !picture.isNull() || pages != nullptr; }
};

// Reads a sheet file; the kind is taken from the content (a name's suffix only tells SVG).
SheetFile readSheetFile(const QString& path);

// The name filters of the import dialog, every kind the window reads.
QString sheetFileFilter();

}  // namespace sheet
