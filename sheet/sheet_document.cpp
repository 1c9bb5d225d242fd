#include "sheet/sheet_document.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLibrary>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/modules.h"
#include "sheet/fitting.h"
#include "sheet/pdf_module.h"
#include "sheet/sheet_import.h"

namespace sheet {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("sheet", text); }
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

constexpr qint64 kMaxSvgBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxPdfBytes = 512 * 1024 * 1024;

// Where the PDF module is: platform/modules.h.
ReadPdfFunction loadPdfModule() {
    for (const QString& path : platform::moduleCandidates(QStringLiteral(MUYECHAN_PDF_MODULE))) {
        if (!QFileInfo::exists(path)) continue;
        QLibrary module(path);  // never unloaded: the pages it makes live in it
        if (auto read = reinterpret_cast<ReadPdfFunction>(module.resolve(kReadPdfSymbol))) return read;
    }
    return nullptr;
}

ReadPdfFunction pdfModule() {
    static const ReadPdfFunction read = loadPdfModule();
    return read;
}

// A TIFF of several pages: each page decoded when it is drawn, under the picture limits.
class FramePages : public SheetPages {
public:
    FramePages(QString path, std::vector<QSize> sizes) : path_(std::move(path)), sizes_(std::move(sizes)) {}
    int count() const override { return int(sizes_.size()); }
    QSizeF size(int page) const override { return sizes_.at(std::size_t(page)); }
    QImage render(int page, QSize pixels) override {
        QImageReader reader(path_);
        reader.setDecideFormatFromContent(true);
        reader.setAllocationLimit(int(std::ceil(kMaxSheetPixels * 4 / (1024.0 * 1024.0))));
        if (!reader.jumpToImage(page)) return {};
        QImage image = reader.read();
        if (image.isNull()) return {};
        return image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    }

private:
    QString path_;
    std::vector<QSize> sizes_;
};

SheetFile readPdf(const QString& path) {
    SheetFile r;
    if (QFileInfo(path).size() > kMaxPdfBytes) {
        r.message = tr("乐谱文件太大（%1 MB），无法显示。\n%2").arg(QFileInfo(path).size() >> 20).arg(shown(path));
        return r;
    }
    // Poppler and what it links (NSS, lcms, OpenJPEG, libtiff: 3 MB resident) are loaded the
    // first time a PDF is read, not at start (sheet/pdf_module.h).
    const ReadPdfFunction read = pdfModule();
    if (!read) {
        r.message = tr("无法显示 PDF 乐谱：找不到本程序读取 PDF 的模块 %1。请重新安装本程序。").arg(QStringLiteral(MUYECHAN_PDF_MODULE));
        return r;
    }
    read(&path, &r);
    return r;
}

SheetFile readSvg(const QString& path) {
    SheetFile r;
    const QString bad = tr("无法显示这个 SVG 乐谱：文件已损坏，或者不是 SVG 图。\n%1").arg(shown(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        r.message = bad;
        return r;
    }
    if (file.size() > kMaxSvgBytes) {
        r.message = tr("乐谱文件太大（%1 MB），无法显示。\n%2").arg(file.size() >> 20).arg(shown(path));
        return r;
    }
    const QByteArray bytes = file.readAll();
    // Only what the file itself holds is drawn: no images, styles or entities from elsewhere.
    static const QRegularExpression outside(QStringLiteral(
        "(href\\s*=\\s*[\"']\\s*(?!#|data:))|(url\\(\\s*[\"']?\\s*(?!#|data:))|(<!ENTITY[^>]*\\b(SYSTEM|PUBLIC)\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    if (outside.match(QString::fromUtf8(bytes)).hasMatch()) {
        r.message = tr("这个 SVG 乐谱引用了外部的文件，为了安全不显示它。\n%1").arg(shown(path));
        return r;
    }
    QSvgRenderer svg(bytes);
    if (!svg.isValid()) {
        r.message = bad;
        return r;
    }
    QSizeF natural = svg.defaultSize();
    if (natural.isEmpty()) natural = svg.viewBoxF().size();
    if (natural.isEmpty()) natural = QSizeF(kAreaWidth, kAreaHeight);
    // Drawn no larger than four sheet areas: it is fitted to one anyway, and may be zoomed.
    const QSize size = withinPixels(natural.scaled(QSizeF(4 * kAreaWidth, 4 * kAreaHeight), Qt::KeepAspectRatio).boundedTo(natural),
                              kMaxSheetPixels);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    r.natural = size;
    r.picture = std::move(image);
    return r;
}

bool looksLikeSvg(const QString& path, const QByteArray& head) {
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) return true;
    const QByteArray t = head.trimmed();
    return (t.startsWith("<?xml") || t.startsWith("<svg") || t.startsWith("<!DOCTYPE svg")) && head.contains("<svg");
}

}  // namespace

QString sheetFileFilter() {
    return tr("乐谱（图片和 PDF）(*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.webp;*.svg;*.pdf;*.tif;*.tiff)|"
              "*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.webp;*.svg;*.pdf;*.tif;*.tiff|GIF图像(*.gif)|*.gif");
}

SheetFile readSheetFile(const QString& path) {
    SheetFile r;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        const SheetPicture missing = readSheetPicture(path);  // its "找不到" message
        r.message = missing.message;
        return r;
    }
    const QByteArray head = file.read(4096);
    file.close();
    if (head.startsWith("%PDF-")) return readPdf(path);
    if (looksLikeSvg(path, head)) return readSvg(path);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // A TIFF of several pages shows them as pages; every other picture shows its first frame
    // (a GIF's animation included), as a GIF always has.
    if (reader.format() == "tiff" && reader.imageCount() > 1) {
        const int count = reader.imageCount();
        if (count > kMaxSheetPages) {
            r.message = tr("这个乐谱有 %1 页，太多了（最多 %2 页），无法显示。\n%3").arg(count).arg(kMaxSheetPages).arg(shown(path));
            return r;
        }
        std::vector<QSize> sizes;
        for (int i = 0; i < count; ++i) {
            if (!reader.jumpToImage(i)) break;
            const QSize s = reader.size();
            if (!s.isValid() || qint64(s.width()) * s.height() > kMaxSheetPixels) {
                r.message = readSheetPicture(path).message;
                if (r.message.isEmpty()) r.message = tr("无法显示这个乐谱图片：文件已损坏，或者不是图片。\n%1").arg(shown(path));
                return r;
            }
            sizes.push_back(s);
        }
        if (!sizes.empty()) {
            r.pages = std::make_shared<FramePages>(path, std::move(sizes));
            return r;
        }
    }
    SheetPicture picture = readSheetPicture(path);
    r.picture = std::move(picture.image);
    r.natural = picture.natural;
    r.message = std::move(picture.message);
    return r;
}

}  // namespace sheet
