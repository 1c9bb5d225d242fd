// Draws the sample score sheet 小星星.gif that the program puts into its sheet folder: the tune in
// numbered notation, the PC key for every note under it, and a key legend with the octave dots.
// Not part of the build; run it once when the sheet should change:
//   g++ -std=c++20 -fPIC draw_sample.cpp $(pkg-config --cflags --libs Qt6Gui) -o draw_sample
//   QT_QPA_PLATFORM=offscreen ./draw_sample sample.png && convert sample.png -colors 64 小星星.gif
// (Qt reads GIF but does not write it, hence the second step.)
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <vector>

namespace {

const QColor kPaper(0xFB, 0xF8, 0xEE);
const QColor kInk(0x1E, 0x1E, 0x1E);
const QColor kHint(0x8A, 0x6A, 0x3A);

// One beat of a bar: a degree 1–7, or 0 for a dash that holds the previous note.
using Bar = std::vector<int>;

const char* kKeys = "SDFGHJK";  // middle register, degrees 1–7

QFont font(const char* family, int pixels, bool bold = false) {
    QFont f(QString::fromUtf8(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void dot(QPainter& p, QPointF centre) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(centre, 2.6, 2.6);
}

// A digit centred on x with its baseline at y; dots above (> 0) or below (< 0).
void note(QPainter& p, double x, double y, int degree, int dots = 0) {
    p.setPen(kInk);
    p.setFont(font("DejaVu Sans", 30, true));
    const QString text = QString::number(degree);
    const double w = p.fontMetrics().horizontalAdvance(text);
    p.drawText(QPointF(x - w / 2, y), text);
    for (int i = 0; i < (dots < 0 ? -dots : dots); ++i) {
        dot(p, QPointF(x, dots > 0 ? y - 30 - 8 * i : y + 8 + 8 * i));
    }
}

void line(QPainter& p, double y, const std::vector<Bar>& bars, bool last) {
    const double left = 60, right = 700;
    const double barWidth = (right - left) / bars.size();
    QPen rule(kInk, 2);
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const double x0 = left + b * barWidth;
        for (std::size_t i = 0; i < bars[b].size(); ++i) {
            const double x = x0 + barWidth * (i + 0.5) / bars[b].size();
            if (bars[b][i] == 0) {
                p.setPen(QPen(kInk, 3));
                p.drawLine(QPointF(x - 9, y - 11), QPointF(x + 9, y - 11));
                continue;
            }
            note(p, x, y, bars[b][i]);
            p.setPen(kHint);
            p.setFont(font("DejaVu Sans", 14));
            const QString key(QChar::fromLatin1(kKeys[bars[b][i] - 1]));
            p.drawText(QPointF(x - p.fontMetrics().horizontalAdvance(key) / 2.0, y + 26), key);
        }
        p.setPen(rule);
        p.drawLine(QPointF(x0 + barWidth, y - 34), QPointF(x0 + barWidth, y + 6));
    }
    if (last) {
        p.setPen(QPen(kInk, 5));
        p.drawLine(QPointF(right + 5, y - 34), QPointF(right + 5, y + 6));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QImage img(760, 520, QImage::Format_RGB32);
    img.fill(kPaper);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    p.setPen(kInk);
    p.setFont(font("AR PL UMing CN", 40, true));
    p.drawText(QRectF(0, 18, 760, 50), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("小星星"));
    p.setFont(font("AR PL UMing CN", 18));
    p.drawText(QPointF(60, 100), QStringLiteral("1=C  4/4"));
    p.drawText(QRectF(400, 82, 300, 24), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("法国民歌"));

    const Bar a{1, 1, 5, 5}, b{6, 6, 5, 0}, c{4, 4, 3, 3}, d{2, 2, 1, 0}, e{5, 5, 4, 4}, f{3, 3, 2, 0};
    line(p, 165, {a, b, c, d}, false);
    line(p, 245, {e, f, e, f}, false);
    line(p, 325, {a, b, c, d}, true);

    // The legend: which key plays which note, low register dotted below, high dotted above.
    p.setPen(QPen(kHint, 1));
    p.drawLine(60, 380, 700, 380);
    p.setPen(kHint);
    p.setFont(font("AR PL UMing CN", 16));
    p.drawText(QPointF(60, 405), QStringLiteral("把焦点放在「演奏」按钮上，按下面的键演奏（Q 停止发音）："));
    struct Row { const char* name; const char* keys; int dots; };
    const Row rows[] = {{"低音", "ERTYUIO", -1}, {"中音", "SDFGHJK", 0}, {"高音", "ZXCVBNM", 1}};
    for (int r = 0; r < 3; ++r) {
        const double x0 = 60 + r * 220;
        p.setPen(kHint);
        p.setFont(font("AR PL UMing CN", 16));
        p.drawText(QPointF(x0, 462), QString::fromUtf8(rows[r].name));
        for (int i = 0; i < 7; ++i) {
            const double x = x0 + 52 + i * 22;
            p.setPen(kInk);
            p.setFont(font("DejaVu Sans", 17, true));
            const QString digit = QString::number(i + 1);
            p.drawText(QPointF(x - p.fontMetrics().horizontalAdvance(digit) / 2.0, 462), digit);
            if (rows[r].dots) dot(p, QPointF(x, rows[r].dots > 0 ? 440 : 468));
            p.setPen(kHint);
            p.setFont(font("DejaVu Sans", 12));
            const QString key(QChar::fromLatin1(rows[r].keys[i]));
            p.drawText(QPointF(x - p.fontMetrics().horizontalAdvance(key) / 2.0, 490), key);
        }
    }
    p.end();
    return img.save(QString::fromLocal8Bit(argc > 1 ? argv[1] : "sample.png")) ? 0 : 1;
}
