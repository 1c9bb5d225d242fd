// Importing a PDF score sheet: any file named as a PDF is read as a sheet file (through Poppler
// when it starts as a PDF does), and its pages are measured and drawn as the score-sheet
// window does with them: the first page, and the last when there are more, drawn small.
#include <QApplication>
#include <QImage>
#include <cmath>
#include <poppler-qt6.h>

#include "fuzz_file.h"
#include "sheet/sheet_document.h"

namespace {

void quiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Poppler reports every damaged object it steps over; a fuzzed file has thousands.
void popplerQuiet(const QString&, const QVariant&) {}

void measureAndDraw(sheet::SheetPages& pages, int page) {
    const QSizeF natural = pages.size(page);
    FUZZ_CHECK(std::isfinite(natural.width()) && std::isfinite(natural.height()));
    FUZZ_CHECK(natural.width() > 0 && natural.height() > 0);
    const QImage image = pages.render(page, QSize(80, 110));
    FUZZ_CHECK(image.isNull() || (image.width() <= 80 && image.height() <= 110));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    Poppler::setDebugErrorFunction(popplerQuiet, QVariant());
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = fuzz::writeInput(data, size, QStringLiteral("乐谱.pdf"));
    const sheet::SheetFile read = sheet::readSheetFile(path);
    FUZZ_CHECK(read.ok() == read.message.isEmpty());
    FUZZ_CHECK(read.picture.isNull() || read.pages == nullptr);
    if (!read.pages) return 0;
    const int count = read.pages->count();
    FUZZ_CHECK(count >= 1 && count <= sheet::kMaxSheetPages);
    measureAndDraw(*read.pages, 0);
    if (count > 1) measureAndDraw(*read.pages, count - 1);
    return 0;
}
