#pragma once
// 简谱 text typeset as a sheet to play from: a title, the key, meter and tempo line, and systems
// of numbered notes with their octave dots, underlines, dashes, augmentation dots, ties and bar
// lines, broken to the width of the page and the systems into pages.
//
// Reading keeps what the text draws (which the import does not: bar lines, how a length was
// written); it takes only text the import accepts, so a mistake is told exactly as the import
// tells it. Laying out gives pages of drawing primitives in pixels at 96 dpi; painting them needs
// no window, so the sheet window, the command line and the files all draw the same pages.
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <utility>
#include <vector>

#include "score/jianpu.h"

class QPainter;

namespace score {

struct SheetSymbol {
    enum class Kind { Note, Dash, Bar };
    Kind kind = Kind::Note;
    int digit = 0;       // 1–7, 0 a rest
    int accidental = 0;  // sharps (+) or flats (−)
    int octave = 0;      // dots above (+) or below (−)
    int underlines = 0;  // 1 a quaver, 2 a semiquaver, 3 a demisemiquaver
    int dots = 0;        // augmentation dots
    bool tie = false;    // tied (or slurred) to the next note
    int length = 0;      // in 32nds of a crotchet, dashes not counted
};

struct JianpuSheet {
    QString title;
    QString composer;
    QString key = QStringLiteral("1=C");  // as the header writes it
    QString meter;                        // "3/4"; empty when the text has none
    int tempo = 0;                        // crotchets a minute; 0 when the text has none
    int beatLength = 32;                  // the length one group of underlines spans (32nds)
    std::vector<SheetSymbol> symbols;
    // A score's sheet only: each head of the score (its 1-based position, in order) and the
    // symbol that sounds when it does, a note, a rest or a dash.
    std::vector<std::pair<int, int>> scoreHeads;
};

// The symbol sounding at the score's head at `position` (the last head at or before it), or -1.
int sheetSymbolAt(const JianpuSheet& sheet, int position);

struct JianpuSheetRead {
    bool ok = false;
    QString message;  // the import's "第 3 行第 7 列：…"
    JianpuSheet sheet;
};

JianpuSheetRead readJianpuSheet(const QString& jianpu);
// A score's sheet: the score exported as 简谱 with `options`, then read.
JianpuSheetRead jianpuSheetForScore(const QString& scoreText, const JianpuExportOptions& options);

// What is drawn, in pixels at 96 dpi from the page's top left.
struct SheetPage {
    struct Text {
        QPointF baseline;  // the text's left end on its baseline
        QString text;
        int font = 0;  // one of SheetFont
    };
    struct Arc {
        QPointF from, to;
        qreal rise = 0;  // how far the middle stands above the ends
    };
    std::vector<Text> texts;
    std::vector<QLineF> lines;       // 1 px wide
    std::vector<QLineF> thickLines;  // the closing bar line
    std::vector<QPointF> dots;       // octave and augmentation dots
    std::vector<Arc> arcs;
};

enum SheetFont { kSheetDigit, kSheetSmall, kSheetTitle, kSheetHeader };

struct SheetLayout {
    QSizeF pageSize;  // every page's size; a page is as tall as its systems when laid out unpaged
    std::vector<SheetPage> pages;
    // Where each symbol is drawn (page −1 for bar lines): a note with its marks, a dash.
    struct Place {
        int page = -1;
        QRectF box;
    };
    std::vector<Place> places;
};

// Pages of `page` size (height 0: one page as tall as the sheet needs).
SheetLayout layoutJianpuSheet(const JianpuSheet& sheet, QSizeF page);

// Paints one page at the painter's current scale (one unit one pixel at 96 dpi).
void paintSheetPage(QPainter& painter, const SheetPage& page);

// One page as a picture on white, `scale` device pixels to the layout's pixel.
QImage renderSheetPage(const SheetLayout& layout, int page, qreal scale);

struct SheetFileResult {
    bool ok = false;
    QString message;
};

// Writes the sheet as a PDF (A4 pages, vector), an SVG (one page, vector) or a PNG (one page at
// twice 96 dpi), by the file name's suffix. The file appears whole or not at all.
bool isSheetFileName(const QString& path);
QString sheetFileNameMessage(const QString& path);
SheetFileResult saveJianpuSheet(const JianpuSheet& sheet, const QString& path);

}  // namespace score
