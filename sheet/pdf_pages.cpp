// The PDF module (sheet/pdf_module.h): a PDF sheet's pages through Poppler.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <map>
#include <mutex>
#include <poppler-qt6.h>

#include "sheet/pdf_module.h"

namespace sheet {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("sheet", text); }
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

class PdfPages : public SheetPages {
public:
    explicit PdfPages(std::unique_ptr<Poppler::Document> doc) : doc_(std::move(doc)) {
        doc_->setRenderHint(Poppler::Document::Antialiasing);
        doc_->setRenderHint(Poppler::Document::TextAntialiasing);
        count_ = doc_->numPages();
    }
    int count() const override { return count_; }
    QSizeF size(int page) const override {
        std::lock_guard lock(mutex_);
        auto it = sizes_.find(page);
        if (it != sizes_.end()) return it->second;
        QSizeF s;
        if (const std::unique_ptr<Poppler::Page> p = doc_->page(page)) s = p->pageSizeF();
        QSizeF px = s * (96.0 / 72.0);
        // A4 for a page Poppler cannot open, or whose box is no size: empty, or not finite (a
        // number of 400 digits in the box reads as infinite, and a box of two as NaN).
        if (px.isEmpty() || !std::isfinite(px.width()) || !std::isfinite(px.height())) px = QSizeF(595, 842) * (96.0 / 72.0);
        sizes_.emplace(page, px);
        return px;
    }
    QImage render(int page, QSize pixels) override {
        const QSizeF natural = size(page);
        pixels = withinPixels(pixels, kMaxPagePixels);
        std::lock_guard lock(mutex_);
        const std::unique_ptr<Poppler::Page> p = doc_->page(page);
        if (!p) return {};
        const double dpiX = 96.0 * pixels.width() / natural.width();
        const double dpiY = 96.0 * pixels.height() / natural.height();
        QImage image = p->renderToImage(dpiX, dpiY, 0, 0, pixels.width(), pixels.height());
        if (image.isNull()) return {};
        return std::move(image).convertToFormat(QImage::Format_RGB32);  // in place: no second copy
    }

private:
    mutable std::mutex mutex_;  // Poppler's document is used from one thread at a time
    std::unique_ptr<Poppler::Document> doc_;
    int count_ = 0;
    mutable std::map<int, QSizeF> sizes_;
};

SheetFile readPdf(const QString& path) {
    SheetFile r;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
    if (!doc) {
        r.message = tr("无法显示这个 PDF 乐谱：文件已损坏，或者不是 PDF。\n%1").arg(shown(path));
        return r;
    }
    if (doc->isLocked()) {
        r.message = tr("这个 PDF 乐谱有密码保护，无法显示。\n%1").arg(shown(path));
        return r;
    }
    const int pages = doc->numPages();
    if (pages <= 0) {
        r.message = tr("无法显示这个 PDF 乐谱：文件已损坏，或者不是 PDF。\n%1").arg(shown(path));
        return r;
    }
    if (pages > kMaxSheetPages) {
        r.message = tr("这个 PDF 有 %1 页，太多了（最多 %2 页），无法显示。\n%3").arg(pages).arg(kMaxSheetPages).arg(shown(path));
        return r;
    }
    r.pages = std::make_shared<PdfPages>(std::move(doc));
    return r;
}

}  // namespace
}  // namespace sheet


extern "C" Q_DECL_EXPORT void muyechan_read_pdf(const QString* path, sheet::SheetFile* out) {
    *out = sheet::readPdf(*path);
}
