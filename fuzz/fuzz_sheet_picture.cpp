// Importing a score sheet on any file the open dialog can be pointed at: the picture is read
// (its format taken from the content, whatever the name), and a picture that was read is put in
// the sheet control, fitted into the sheet area and drawn, as the import does.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include "fuzz_file.h"
#include "sheet/fitting.h"
#include "sheet/sheet_image.h"
#include "sheet/sheet_import.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = fuzz::writeInput(data, size, QStringLiteral("乐谱.gif"));
    const sheet::SheetPicture read = sheet::readSheetPicture(path);
    FUZZ_CHECK(read.ok() || !read.message.isEmpty());
    if (!read.ok()) return 0;
    FUZZ_CHECK(qint64(read.image.width()) * read.image.height() <= sheet::kMaxSheetPixels);

    sheet::SheetImage image(nullptr);
    image.setPicture(read.image);
    FUZZ_CHECK(image.size() == read.image.size());
    const sheet::SheetFit fit = sheet::fitSheet(image.size());
    FUZZ_CHECK(fit.left >= 0 && fit.left + fit.size.width() <= sheet::kAreaWidth);
    FUZZ_CHECK(fit.size.height() <= sheet::kAreaHeight && !fit.size.isEmpty());
    image.setStretch(fit.stretch);
    image.setGeometry(fit.left, 0, fit.size.width(), fit.size.height());
    // Drawn into a picture of the area, the way the window paints it.
    QImage area(sheet::kAreaWidth, sheet::kAreaHeight, QImage::Format_ARGB32_Premultiplied);
    area.fill(Qt::transparent);
    QPainter painter(&area);
    image.render(&painter, QPoint(fit.left, 0));
    return 0;
}
