// The score-sheet window through the real windows: opened from the main window's button, played
// on the PC keyboard, sheets imported through the file dialog, checked on the messages that
// reach the device and on what the sheet area shows.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <optional>

#include "form1_fixture.h"
#include "ui/file_list_box.h"
#include "ui/image_widget.h"
#include "platform/ui/file_dialog.h"
#include "sheet/fitting.h"
#include "sheet/sheet_document.h"
#include "sheet/sheet_image.h"
#include "sheet/sheet_import.h"
#include "app/sheet_opening.h"
#include "sheet/yupuct.h"

namespace {

// The main window with its sheet window, and a file dialog that answers from `answer`.
struct SheetFixture : Form1Fixture {
    std::optional<QString> answer;  // the file the user picks; nothing = cancel
    QList<platform::OpenFileRequest> requests;

    SheetFixture() {
        platform::setOpenFileChooser([this](const platform::OpenFileRequest& r) {
            requests << r;
            return answer;
        });
    }
    ~SheetFixture() { platform::setOpenFileChooser({}); }

    Yupuct* sheet() const { return form->sheet->window(); }
    QWindow* sheetWindow() const { return sheet()->windowHandle(); }

    void open() {
        QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(form->XSYP));
        QVERIFY(sheet() && sheet()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(sheet()));
    }
    void click(QWidget* control) {
        QTest::mouseClick(sheetWindow(), Qt::LeftButton, {},
                          control->mapTo(sheet(), control->rect().center()));
    }
    // Chosen in the dialog, and read (on the window's worker).
    void import(std::optional<QString> file) {
        answer = std::move(file);
        click(sheet()->dryp);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet()->import->reading(), 10000);
    }
    QString sample() const { return ui::paths::sheetFolder() + QStringLiteral("/小星星.gif"); }
    // A picture of any size; the format is read from the content, so PNG bytes serve.
    QString pictureFile(const QString& name, QSize size) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        const QString path = dir.filePath(name);
        if (!img.save(path, "PNG")) return {};
        return path;
    }
    // A PDF of `pages` pages, page i (from 0) black in its i-th fifth across, so the pages shown
    // can be told apart by their pixels.
    QString pdfFile(const QString& name, int pages) {
        const QString path = dir.filePath(name);
        QPdfWriter pdf(path);
        pdf.setResolution(72);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins({});
        QPainter p(&pdf);
        for (int i = 0; i < pages; ++i) {
            if (i > 0) pdf.newPage();
            p.fillRect(QRect(i * 595 / 5, 0, 595 / 5, 842), Qt::black);
        }
        return path;
    }
    // A TIFF of `pages` grey A4-shaped pages (595 × 842, uncompressed, a strip each), black as
    // pdfFile's pages are.
    QString tiffFile(const QString& name, int pages) {
        const int w = 595, h = 842;
        const auto u16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); };
        const auto u32 = [&](qint64 v) { return u16(int(v & 0xFFFF)) + u16(int(v >> 16)); };
        QByteArray out = QByteArray("II*\0", 4) + u32(8);
        for (int n = 0; n < pages; ++n) {
            QByteArray pixels(w * h, char(0xFF));
            for (int y = 0; y < h; ++y) pixels.replace(y * w + n * w / 5, w / 5, QByteArray(w / 5, '\0'));
            const int entries = 9;
            const qint64 dataAt = out.size() + 2 + 12 * entries + 4;
            const qint64 nextAt = n == pages - 1 ? 0 : dataAt + pixels.size() + pixels.size() % 2;
            out += u16(entries);
            const int tags[entries][3] = {{256, 3, w}, {257, 3, h}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                          {273, 4, int(dataAt)}, {277, 3, 1}, {278, 3, h}, {279, 4, int(pixels.size())}};
            for (const auto& t : tags) out += u16(t[0]) + u16(t[1]) + u32(1) + (t[1] == 3 ? u16(t[2]) + u16(0) : u32(t[2]));
            out += u32(nextAt) + pixels + QByteArray(pixels.size() % 2, '\0');
        }
        return bytesFile(name, out);
    }
    QString bytesFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(bytes);
        return path;
    }
};

QByteArray le16(int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8)); }

// A complete GIF of a few dozen bytes whose screen and single frame declare w × h.
QByteArray gifDeclaring(int w, int h) {
    QByteArray b("GIF89a");
    b += le16(w) + le16(h) + QByteArray("\x00\x00\x00", 3);               // screen, no palette
    b += QByteArray(",") + le16(0) + le16(0) + le16(w) + le16(h) + QByteArray(1, '\0');  // frame
    b += QByteArray("\x02\x02\x4C\x01\x00", 5);                           // clear, end of data
    b += ';';
    return b;
}

// Pixels darker than mid-grey within `r` of the sheet window's picture.
int inkIn(const QImage& shot, QRect r) {
    int n = 0;
    const QImage g = shot.convertToFormat(QImage::Format_Grayscale8);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += g.pixelColor(x, y).value() < 128;
    return n;
}

// The most this process has had resident (VmHWM) since the last resetPeakMemory(), in MB.
long peakMemoryMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    return 0;
}
// Where the kernel allows it, the peak starts again from what is resident now.
void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// A bad file is dealt with quickly and within memory: under a second, the process under 300 MB.
// Under a sanitizer our code runs a few times slower, and the resident memory is mostly the
// sanitizer's own (shadow memory, freed blocks held back): there only the time is checked, three
// times as long.
struct WithinBudget {
    QElapsedTimer clock;
    WithinBudget() {
        resetPeakMemory();
        clock.start();
    }
    void check() const {
        const qint64 ms = clock.elapsed();
        QVERIFY2(ms < (kSanitized ? 3000 : 1000), qPrintable(QStringLiteral("took %1 ms").arg(ms)));
        if (!kSanitized) QVERIFY2(peakMemoryMb() < 300, qPrintable(QStringLiteral("%1 MB resident").arg(peakMemoryMb())));
    }
};

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A PDF of `pages` empty pages written object by object (100,000 pages make 6 MB).
QByteArray pdfOfPages(int pages) {
    QByteArray out("%PDF-1.4\n");
    std::vector<qint64> offsets;
    const auto object = [&](const QByteArray& body) {
        offsets.push_back(out.size());
        out += QByteArray::number(qint64(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<</Type/Catalog/Pages 2 0 R>>");
    QByteArray kids;
    for (int i = 0; i < pages; ++i) kids += QByteArray::number(i + 3) + " 0 R ";
    object("<</Type/Pages/Count " + QByteArray::number(pages) + "/Kids[" + kids + "]>>");
    for (int i = 0; i < pages; ++i) object("<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>");
    const qint64 xref = out.size();
    out += "xref\n0 " + QByteArray::number(qint64(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (qint64 o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<</Size " + QByteArray::number(qint64(offsets.size()) + 1) + "/Root 1 0 R>>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

class TestSheet : public QObject {
    Q_OBJECT
private slots:
    void pdfReaderLoadedForTheFirstPdf();  // first: nothing before it has read a PDF
    void fitting_data();
    void fitting();
    void openingAndPlaying();
    void returning_data();
    void returning();
    void importsAndCancels();
    void refusedPictures_data();
    void refusedPictures();
    void everyKindOfSheet_data();
    void everyKindOfSheet();
    void pagesTurnZoomAndAreRemembered();
    void arrowsTurnPages();
    void refusedSheets_data();
    void refusedSheets();
    void pictureDecodedWholeIsKeptSmaller();
    void droppedOnTheWindow();
    void keysPlayWhileASheetIsRead();
    void pageOfNoSizeShowsAsA4();
};

// Poppler comes with the PDF module, loaded the first time a PDF is read: the program starts
// without it (and the 3 MB it and its libraries take), and other sheets never load it.
void TestSheet::pdfReaderLoadedForTheFirstPdf() {
#ifdef Q_OS_LINUX
    const auto popplerMapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libpoppler");
    };
    QTemporaryDir dir;
    QVERIFY(!popplerMapped());
    QImage picture(QSize(40, 30), QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QVERIFY(picture.save(dir.filePath(QStringLiteral("乐谱.png"))));
    QVERIFY(sheet::readSheetFile(dir.filePath(QStringLiteral("乐谱.png"))).ok());
    QVERIFY(!popplerMapped());
    QFile pdf(dir.filePath(QStringLiteral("乐谱.pdf")));
    QVERIFY(pdf.open(QIODevice::WriteOnly) && pdf.write(pdfOfPages(2)) > 0);
    pdf.close();
    const sheet::SheetFile read = sheet::readSheetFile(pdf.fileName());
    QVERIFY2(read.ok(), qPrintable(read.message));
    QCOMPARE(read.pages->count(), 2);
    QVERIFY(popplerMapped());
#else
    QSKIP("reads /proc/self/maps");
#endif
}

void TestSheet::fitting_data() {
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<int>("left");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<bool>("stretch");
    QTest::newRow("fits, centred") << QSize(600, 400) << 100 << QSize(600, 400) << false;
    QTest::newRow("too tall") << QSize(400, 1110) << 300 << QSize(200, 555) << true;
    QTest::newRow("too wide") << QSize(1600, 400) << 0 << QSize(800, 200) << true;
    QTest::newRow("both, height first") << QSize(1600, 1000) << 0 << QSize(800, 500) << true;
    QTest::newRow("exactly the area") << QSize(800, 555) << 0 << QSize(800, 555) << false;
    QTest::newRow("full width") << QSize(800, 300) << 0 << QSize(800, 300) << false;
    QTest::newRow("rounded, odd spare") << QSize(801, 1000) << 177 << QSize(445, 555) << true;
    QTest::newRow("needle keeps a pixel") << QSize(1, 100000) << 399 << QSize(1, 555) << true;
}

void TestSheet::fitting() {
    QFETCH(QSize, natural);
    QFETCH(int, left);
    QFETCH(QSize, shown);
    QFETCH(bool, stretch);
    QCOMPARE(sheet::fitSheet(natural), (sheet::SheetFit{left, shown, stretch}));
}

void TestSheet::openingAndPlaying() {
    SheetFixture f;
    f.midi.mapper->clear();
    f.open();
    Yupuct* y = f.sheet();
    // The first opening selects the first instrument: program 0. The device stays as it was.
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"B0 00 00", "C0 00 00"}));
    QCOMPARE(f.midi.mapper->opens(), 1);
    QVERIFY(!f.form->isVisible());
    QVERIFY(!f.form->File1->isVisible());
    QCOMPARE(y->windowTitle(), QStringLiteral("Form2"));
    QVERIFY(QTest::qWaitForWindowActive(y));
    QCOMPARE(QApplication::focusWidget(), y->yzyy);

    QWindow* w = f.sheetWindow();
    f.midi.mapper->clear();
    QTest::keyClick(w, Qt::Key_S);
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"80 24 00", "90 3C 5F"}));
    f.midi.mapper->clear();
    QTest::keyClick(w, Qt::Key_D);
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"80 3C 00", "90 3E 5F"}));
    f.midi.mapper->clear();
    QTest::keyClick(w, Qt::Key_F2);
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"B0 00 00", "C0 0A 00", "B0 00 00", "C0 0A 00"}));
    QCOMPARE(y->ComSounds->currentIndex(), 10);

    // A key chosen in the list takes effect at once, and the keys play on without a click.
    pick(y->YD, 2);
    QCOMPARE(QApplication::focusWidget(), y->yzyy);
    f.midi.mapper->clear();
    QTest::keyClick(w, Qt::Key_Q);  // stops the note (62, started at C), sounds none
    QTest::keyClick(w, Qt::Key_S);
    QTest::keyClick(w, Qt::Key_1);  // not in the key table
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"80 3E 00", "80 3E 00", "90 3E 5F"}));

    // The main window's state is untouched by all this.
    QCOMPARE(f.form->st.BasePitch, std::int16_t(36));
    QVERIFY(f.midi.errors.isEmpty());
    QVERIFY(f.messages.isEmpty());
}

void TestSheet::returning_data() {
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("return button") << false;
    QTest::newRow("closed by the window manager") << true;
}

void TestSheet::returning() {
    QFETCH(bool, byClosing);
    SheetFixture f;
    pick(f.form->YD, 4);
    pick(f.form->SD, 12);
    f.open();
    Yupuct* y = f.sheet();
    f.import(f.sample());
    QVERIFY(y->Image1->hasPicture());
    pick(y->YD, 7);
    pick(y->SD, 0);

    if (byClosing) {
        y->close();
    } else {
        f.click(y->fhzjm);
    }
    QVERIFY(f.form->isVisible());
    QVERIFY(!y->isVisible());
    QVERIFY(!f.ended);
    QVERIFY(!y->Image1->hasPicture());
    // The main window's own reset: key C, 90 beats a minute.
    QCOMPARE(f.form->YD->currentIndex(), 0);
    QCOMPARE(f.form->SD->currentIndex(), 6);

    // Opening again sends nothing and resets this window's key and speed.
    f.midi.mapper->clear();
    f.open();
    QCOMPARE(f.sheet(), y);
    QVERIFY(f.midi.mapper->hex().isEmpty());
    QCOMPARE(y->YD->currentText(), QStringLiteral("C"));
    QCOMPARE(y->SD->currentText(), QStringLiteral("90 拍/分"));
    QCOMPARE(y->st.BasePitch, std::int16_t(36));
    QCOMPARE(y->st.TickInterval, std::int16_t(89));
}

void TestSheet::importsAndCancels() {
    SheetFixture f;
    f.open();
    Yupuct* y = f.sheet();
    sheet::SheetImage* image = y->Image1;
    // Cancelling before any file was chosen leaves the area empty.
    f.import(std::nullopt);
    QVERIFY(!image->hasPicture());
    QCOMPARE(f.requests.size(), 1);
    QCOMPARE(f.requests[0].folder, ui::paths::sheetFolder());
    QCOMPARE(f.requests[0].nameFilters,
             (QStringList{"乐谱（图片和 PDF） (*.gif *.png *.jpg *.jpeg *.bmp *.webp *.svg *.pdf *.tif *.tiff)",
                          "GIF图像 (*.gif)"}));
    QVERIFY(QFileInfo(f.sample()).isFile());  // the folder came with the sample sheet
    QCOMPARE(QApplication::focusWidget(), y->yzyy);

    // The sample fits: its own size, centred.
    f.import(f.sample());
    QCOMPARE(image->geometry(), QRect(20, 0, 760, 520));
    QVERIFY(!image->stretch());
    // A large one is scaled into the area.
    f.import(f.pictureFile(QStringLiteral("大.gif"), QSize(1600, 1000)));
    QCOMPARE(image->geometry(), QRect(0, 0, 800, 500));
    QVERIFY(image->stretch());
    QCOMPARE(image->picture().size(), QSize(1600, 1000));

    // A cancel shows the file of the previous import again, also after a return.
    f.import(f.sample());
    f.import(std::nullopt);
    QCOMPARE(image->geometry(), QRect(20, 0, 760, 520));
    f.click(y->fhzjm);
    f.open();
    QVERIFY(!image->hasPicture());
    f.import(std::nullopt);
    QVERIFY(image->hasPicture());
    QCOMPARE(image->geometry(), QRect(20, 0, 760, 520));
    QCOMPARE(f.requests.last().selected, f.sample());
    QVERIFY(f.messages.isEmpty());
}

void TestSheet::refusedPictures_data() {
    QTest::addColumn<QByteArray>("bytes");  // empty: the file does not exist
    QTest::addColumn<QString>("says");
    QTest::newRow("damaged GIF") << QByteArray("GIF89a\x20\x00\x20\x00\xF7\x00\x00garbage", 19)
                                 << QStringLiteral("已损坏");
    QTest::newRow("not a picture") << QByteArray("钢琴\r\n小提琴\r\n") << QStringLiteral("不是图片");
    QTest::newRow("declares 30000 × 30000") << gifDeclaring(30000, 30000)
                                            << QStringLiteral("30000 × 30000");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("找不到");
}

void TestSheet::refusedPictures() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    SheetFixture f;
    f.open();
    sheet::SheetImage* image = f.sheet()->Image1;
    f.import(f.pictureFile(QStringLiteral("宽.gif"), QSize(1600, 400)));
    const QImage before = image->picture();
    const QRect where = image->geometry();

    const QString bad = bytes.isEmpty() ? f.dir.filePath(QStringLiteral("没有.gif"))
                                        : f.bytesFile(QStringLiteral("坏.gif"), bytes);
    const WithinBudget budget;
    f.import(bad);
    budget.check();
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages[0].contains(says), qPrintable(f.messages[0]));
    QCOMPARE(image->picture(), before);
    QCOMPARE(image->geometry(), where);
    QVERIFY(image->stretch());
    QCOMPARE(QApplication::focusWidget(), f.sheet()->yzyy);
    // A cancel afterwards falls back on the sheet that is shown, not on the refused file.
    f.import(std::nullopt);
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(image->geometry(), where);
}

void TestSheet::everyKindOfSheet_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pages");  // 0: a picture
    for (const char* kind : {"png", "jpg", "bmp", "webp"}) QTest::newRow(kind) << QStringLiteral("乐谱.%1").arg(kind) << 0;
    QTest::newRow("svg") << QStringLiteral("乐谱.svg") << 0;
    QTest::newRow("pdf of 3 pages") << QStringLiteral("乐谱.pdf") << 3;
    QTest::newRow("pdf of 1 page") << QStringLiteral("一页.pdf") << 1;
    QTest::newRow("tiff of 3 pages") << QStringLiteral("乐谱.tif") << 3;
}

// Each kind through the dialog: a picture is fitted as a GIF is, pages fill the area.
void TestSheet::everyKindOfSheet() {
    QFETCH(QString, name);
    QFETCH(int, pages);
    SheetFixture f;
    f.open();
    sheet::SheetImage* image = f.sheet()->Image1;
    QString path;
    if (name.endsWith(QLatin1String(".pdf"))) {
        path = f.pdfFile(name, pages);
    } else if (name.endsWith(QLatin1String(".tif"))) {
        path = f.tiffFile(name, pages);
    } else if (name.endsWith(QLatin1String(".svg"))) {
        path = f.bytesFile(name, "<svg xmlns='http://www.w3.org/2000/svg' width='1600' height='1000'>"
                                 "<rect width='1600' height='1000' fill='navy'/></svg>");
    } else {
        QImage picture(QSize(1600, 1000), QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        path = f.dir.filePath(name);
        QVERIFY2(picture.save(path), qPrintable(name));
    }
    f.import(path);
    QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join(QLatin1Char('\n'))));
    if (pages > 0) QTRY_VERIFY_WITH_TIMEOUT(image->pageReady(), 5000);
    const QImage shot = f.sheet()->grab().toImage();
    const QPoint area = image->mapTo(f.sheet(), QPoint(0, 0));
    if (pages == 0) {
        QVERIFY(image->hasPicture());
        QCOMPARE(image->geometry(), QRect(0, 0, 800, 500));  // scaled into the area, as a GIF is
        QVERIFY(inkIn(shot, QRect(area + QPoint(300, 200), QSize(100, 100))) > 9000);
    } else {
        QCOMPARE(image->pageCount(), pages);
        QCOMPARE(image->geometry(), QRect(0, 0, 800, 555));
        // Page 1 is black in its first fifth across: the page fits the area's height, centred.
        const int pageWidth = 555 * 595 / 842, left = (800 - pageWidth) / 2;
        QVERIFY(inkIn(shot, QRect(area + QPoint(left + 10, 200), QSize(20, 20))) > 350);
        QCOMPARE(inkIn(shot, QRect(area + QPoint(left + pageWidth / 2, 200), QSize(20, 20))), 0);
    }
}

// Pages turn with Page Down/Page Up and the wheel, never with the keys that play; the PC
// keyboard plays on; Ctrl+wheel and Ctrl+= zoom, a double click fits again; the page a file was
// left at comes back with it.
void TestSheet::pagesTurnZoomAndAreRemembered() {
    SheetFixture f;
    f.open();
    Yupuct* y = f.sheet();
    sheet::SheetImage* image = y->Image1;
    const QString pdf = f.pdfFile(QStringLiteral("三页.pdf"), 3);
    f.import(pdf);
    QCOMPARE(image->pageCount(), 3);
    const int pageWidth = 555 * 595 / 842, left = (800 - pageWidth) / 2;
    const QPoint area = image->mapTo(y, QPoint(0, 0));
    // Black where page `n` (from 0) is black, and nowhere else of the first three fifths.
    const auto shows = [&](int n) {
        if (!QTest::qWaitFor([&] { return image->pageReady(); }, 5000)) return false;
        const QImage shot = y->grab().toImage();
        for (int i = 0; i < 3; ++i) {
            const bool black = inkIn(shot, QRect(area + QPoint(left + i * pageWidth / 5 + 10, 200), QSize(10, 10))) > 80;
            if (black != (i == n)) return false;
        }
        return true;
    };
    QVERIFY(shows(0));
    const auto sent = f.midi.mapper->messages().size();
    QTest::keyClick(f.sheetWindow(), Qt::Key_PageDown);
    QCOMPARE(image->page(), 1);
    QVERIFY(shows(1));
    const QPoint at = area + QPoint(400, 300);
    QWheelEvent down(at, y->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(f.sheetWindow(), &down);
    QCOMPARE(image->page(), 2);
    QVERIFY(shows(2));
    QTest::keyClick(f.sheetWindow(), Qt::Key_PageDown);  // past the last page: stays
    QCOMPARE(image->page(), 2);
    QCOMPARE(f.midi.mapper->messages().size(), sent);
    QTest::keyClick(f.sheetWindow(), Qt::Key_S);
    QTRY_VERIFY(f.midi.mapper->messages().size() > sent);
    QCOMPARE(image->page(), 2);

    // Zoomed around the pointer, 20 px right of where page 3's black band begins: the sheet
    // under the pointer stays, the band's edge moves 20 × 1.5625 px to its left (around the
    // middle it would be 11 px further).
    const int edge = area.x() + left + 2 * pageWidth / 5;
    const auto edgeLeftOf = [&](QPoint p) {
        if (!QTest::qWaitFor([&] { return image->pageReady(); }, 5000)) return -1;
        const QImage shot = y->grab().toImage();
        int x = p.x();
        while (x > 0 && inkIn(shot, QRect(x - 1, p.y(), 1, 1)) == 1) --x;
        return x;
    };
    const QPoint pointer(edge + 20, area.y() + 300);
    const int fitted = edgeLeftOf(pointer);
    QVERIFY(qAbs(fitted - edge) <= 1);
    QWheelEvent zoomIn(pointer, y->mapToGlobal(pointer), {}, {0, 240}, Qt::NoButton, Qt::ControlModifier,
                       Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(f.sheetWindow(), &zoomIn);
    QCOMPARE(image->zoom(), 1.5625);
    QCOMPARE(image->page(), 2);
    const int zoomedEdge = edgeLeftOf(pointer);  // drawn anew, sharp at the zoom
    QVERIFY2(qAbs(zoomedEdge - (pointer.x() - (pointer.x() - fitted) * 1.5625)) <= 1, qPrintable(QString::number(zoomedEdge)));
    // A double click fits again: the edge is back where it was.
    QTest::mouseDClick(f.sheetWindow(), Qt::LeftButton, {}, pointer);
    QCOMPARE(image->zoom(), 1.0);
    QCOMPARE(edgeLeftOf(pointer), fitted);
    QTest::keyClick(f.sheetWindow(), Qt::Key_Equal, Qt::ControlModifier);
    QVERIFY(image->zoom() > 1.2);
    QCOMPARE(f.midi.mapper->messages().size() > sent, true);

    // Another sheet, then this one again: its page comes back.
    f.import(f.sample());
    QCOMPARE(image->pageCount(), 0);
    f.import(pdf);
    QCOMPARE(image->page(), 2);
    QVERIFY(shows(2));
}

// The two arrows over the sheet's corner turn pages as the wheel does, only while there are
// pages to turn, and take no focus from the keys that play.
void TestSheet::arrowsTurnPages() {
    SheetFixture f;
    f.open();
    Yupuct* y = f.sheet();
    sheet::SheetImage* image = y->Image1;
    const QPoint area = image->mapTo(y, QPoint(0, 0));
    const int pageWidth = 555 * 595 / 842, left = (800 - pageWidth) / 2;
    // Page n (from 0) is black in its n-th fifth across.
    const auto blackFifth = [&] {
        if (!QTest::qWaitFor([&] { return image->pageReady(); }, 5000)) return -1;
        const QImage shot = y->grab().toImage();
        int found = -1;
        for (int i = 0; i < 3; ++i)
            if (inkIn(shot, QRect(area + QPoint(left + i * pageWidth / 5 + 10, 200), QSize(10, 10))) > 80) found = found < 0 ? i : 9;
        return found;
    };
    f.import(f.pictureFile(QStringLiteral("图.png"), QSize(600, 400)));
    QVERIFY(!y->syy->isVisible() && !y->xyy->isVisible() && !y->ymxs->isVisible());
    f.import(f.pdfFile(QStringLiteral("一页.pdf"), 1));
    QVERIFY(!y->syy->isVisible() && !y->xyy->isVisible() && !y->ymxs->isVisible());

    f.import(f.pdfFile(QStringLiteral("三页.pdf"), 3));
    QVERIFY(y->syy->isVisible() && y->xyy->isVisible());
    QCOMPARE(y->ymxs->text(), QStringLiteral("第 1/3 页"));
    QCOMPARE(blackFifth(), 0);
    // The arrows and the number sit on the sheet, inside its area.
    for (QWidget* c : {static_cast<QWidget*>(y->syy), static_cast<QWidget*>(y->xyy), static_cast<QWidget*>(y->ymxs)})
        QVERIFY(image->geometry().contains(c->geometry()));
    const auto sent = f.midi.mapper->messages().size();
    f.click(y->xyy);
    QCOMPARE(y->ymxs->text(), QStringLiteral("第 2/3 页"));
    QCOMPARE(blackFifth(), 1);
    f.click(y->xyy);
    f.click(y->xyy);  // past the last page: stays
    QCOMPARE(y->ymxs->text(), QStringLiteral("第 3/3 页"));
    QCOMPARE(blackFifth(), 2);
    f.click(y->syy);
    QCOMPARE(y->ymxs->text(), QStringLiteral("第 2/3 页"));
    QCOMPARE(blackFifth(), 1);
    // The number is drawn where it stands: the sheet window shows it in its corner.
    const QImage number = y->grab(QRect(y->ymxs->mapTo(y, QPoint(0, 0)), y->ymxs->size())).toImage();
    QVERIFY(inkIn(number, number.rect()) > 20);
    // Clicking them neither plays nor takes the keys: the next key press plays.
    QCOMPARE(f.midi.mapper->messages().size(), sent);
    QCOMPARE(QApplication::focusWidget(), y->yzyy);
    QTest::keyClick(f.sheetWindow(), Qt::Key_S);
    QTRY_VERIFY(f.midi.mapper->messages().size() > sent);
    QCOMPARE(image->page(), 1);
    // Back to a picture: the arrows go.
    f.import(f.sample());
    QVERIFY(!y->syy->isVisible() && !y->xyy->isVisible() && !y->ymxs->isVisible());
}

void TestSheet::refusedSheets_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");  // empty: shown, kept smaller than it is
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QByteArray png = encoded(picture, "PNG");
    QTest::newRow("damaged PNG") << "坏.png" << png.left(60) + QByteArray(200, 'x') << QStringLiteral("已损坏");
    QTest::newRow("damaged JPEG") << "坏.jpg" << encoded(picture, "JPEG").left(120) + QByteArray(400, 'x')
                                  << QStringLiteral("已损坏");
    QTest::newRow("damaged WebP") << "坏.webp" << encoded(picture, "WEBP").left(30) + QByteArray(200, 'x')
                                  << QStringLiteral("已损坏");
    QByteArray wide = png;  // the header declares 60,000 × 1,000, its checksum mended
    wide.replace(16, 8, QByteArray("\x00\x00\xEA\x60\x00\x00\x03\xE8", 8));
    quint32 crc = 0xFFFFFFFF;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(wide[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    for (int k = 0; k < 4; ++k) wide[29 + k] = char(crc >> (24 - 8 * k));
    QTest::newRow("PNG 60,000 pixels wide") << "宽.png" << wide << QStringLiteral("60000 × 1000");
    {
        // Under the refusal's 40 million pixels, but 160 MB decoded whole: RGBA, ink every 100 px.
        QImage strip(60000, 660, QImage::Format_ARGB32);
        strip.fill(Qt::white);
        QPainter p(&strip);
        for (int x = 0; x < strip.width(); x += 100) p.fillRect(x, 0, 40, strip.height(), Qt::black);
        p.end();
        QTest::newRow("RGBA PNG 60,000 × 660") << "长条.png" << encoded(strip, "PNG") << QString();
    }
    QTest::newRow("damaged PDF") << "坏.pdf" << QByteArray("%PDF-1.4\n1 0 obj <</Type/Catalog") << QStringLiteral("已损坏");
    QTest::newRow("PDF of 100,000 pages") << "十万页.pdf" << pdfOfPages(100000) << QStringLiteral("100000 页");
    QTest::newRow("PDF with a password") << "密码.pdf" << QByteArray() << QStringLiteral("密码");
    QTest::newRow("SVG drawing an outside file")
        << "外部.svg"
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='100' height='100'>"
                      "<image xlink:href='/etc/passwd' width='100' height='100'/></svg>")
        << QStringLiteral("外部");
    QByteArray laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a0 'ha'>";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY a" + QByteArray::number(i) + " '" + QByteArray("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "'>";
    laughs += "]><svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><text>&a9;</text></svg>";
    QTest::newRow("SVG of a billion laughs") << "笑.svg" << laughs << QStringLiteral("SVG");
}

// Each refused with its message, the sheet on show kept, or shown no larger than it can be
// seen; either in under a second and 300 MB.
void TestSheet::refusedSheets() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    SheetFixture f;
    f.open();
    sheet::SheetImage* image = f.sheet()->Image1;
    QString path;
    if (bytes.isEmpty()) {  // a PDF locked by qpdf
        const QString open = f.pdfFile(QStringLiteral("开.pdf"), 1);
        path = f.dir.filePath(name);
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                                            QStringLiteral("256"), QStringLiteral("--"), open, path});
        if (!qpdf.waitForFinished() || qpdf.exitCode() != 0) QSKIP("qpdf is not installed (tools/setup --test)");
    } else {
        path = f.bytesFile(name, bytes);
    }
    f.import(f.pdfFile(QStringLiteral("好.pdf"), 2));
    QCOMPARE(image->pageCount(), 2);
    {
        const WithinBudget budget;
        f.import(path);
        QCoreApplication::processEvents();  // and painted
        f.sheet()->repaint();
        budget.check();
    }
    if (says.isEmpty()) {
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join(QLatin1Char('\n'))));
        QCOMPARE(image->pageCount(), 0);
        QVERIFY(qint64(image->picture().width()) * image->picture().height() <= sheet::kMaxKeptPixels);
        QCOMPARE(image->geometry(), QRect(0, 0, 800, 9));  // fitted by its own size
        // Zoomed all the way at its left end: the bars 40 of 100 pixels wide show as they are.
        const QPoint left = image->mapTo(f.sheet(), QPoint(0, 4));
        QWheelEvent zoom(left, f.sheet()->mapToGlobal(left), {}, {0, 120 * 10}, Qt::NoButton, Qt::ControlModifier,
                         Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(f.sheetWindow(), &zoom);
        QCOMPARE(image->zoom(), sheet::kMaxSheetZoom);
        const QImage shot = f.sheet()->grab().toImage();
        const QPoint at = image->mapTo(f.sheet(), QPoint(0, 0));
        // 800 / 60000 × 8 of a screen pixel a picture pixel: a bar is 4.3 px, its gap 6.4 px.
        QCOMPARE(inkIn(shot, QRect(at + QPoint(1, 2), QSize(2, 5))), 10);
        QCOMPARE(inkIn(shot, QRect(at + QPoint(6, 2), QSize(3, 5))), 0);
        return;
    }
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages[0].contains(says), qPrintable(f.messages[0]));
    QCOMPARE(image->pageCount(), 2);
    QCOMPARE(f.sheet()->CommonDialog1->FileName, f.dir.filePath(QStringLiteral("好.pdf")));
}

// Qt's GIF reader decodes whole whatever size it is asked for: a picture over what is kept
// (here a GIF of 40 bytes whose screen is 16,388 × 1,146, 18.8 million pixels, under the
// refusal's 40 million) is scaled down after reading, its shape kept.
void TestSheet::pictureDecodedWholeIsKeptSmaller() {
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x40, 0x7a, 0x04,
                                        0x2c, 0x02, 0x2c, 0x2c, 0x09, 0x00, 0x00, 0x49, 0x2b, 0x00,
                                        0x08, 0x00, 0x00, 0x00, 0x09, 0x00, 0x03, 0x00, 0x01, 0x04,
                                        0x00, 0xc1, 0xff, 0x8d, 0x08, 0x07, 0x46, 0x05, 0x00, 0x3b};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("大.gif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(gif), sizeof gif);
    file.close();
    const sheet::SheetPicture read = sheet::readSheetPicture(path);
    QVERIFY2(read.ok(), qPrintable(read.message));
    QVERIFY2(qint64(read.image.width()) * read.image.height() <= sheet::kMaxKeptPixels,
             qPrintable(QStringLiteral("kept %1 × %2").arg(read.image.width()).arg(read.image.height())));
    QVERIFY(read.image.width() > 0 && read.image.height() > 0);
    QVERIFY(std::abs(double(read.image.width()) / read.image.height() - 16388.0 / 1146.0) < 0.05);
}

// A sheet dropped on the window is imported; anything else is refused with a message.
void TestSheet::droppedOnTheWindow() {
    SheetFixture f;
    f.open();
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = f.sheet()->Image1->mapTo(f.sheet(), QPoint(400, 300));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(f.sheet(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(f.sheet(), &dropped);
        QTRY_VERIFY(!f.sheet()->import->reading());
    };
    drop({QUrl::fromLocalFile(f.pdfFile(QStringLiteral("拖.pdf"), 2))});
    QCOMPARE(f.sheet()->Image1->pageCount(), 2);
    const QString text = f.bytesFile(QStringLiteral("说明.txt"), "1 2 3");
    drop({QUrl::fromLocalFile(text)});
    drop({QUrl::fromLocalFile(f.sample()), QUrl::fromLocalFile(f.sample())});
    QCOMPARE(f.messages.size(), 2);
    QCOMPARE(f.sheet()->Image1->pageCount(), 2);
}

// A sheet is read off the user-interface thread: while a large picture decodes, the window says
// so and the keys play; of two sheets dropped one after the other, only the second is shown.
void TestSheet::keysPlayWhileASheetIsRead() {
    SheetFixture f;
    f.open();
    Yupuct* y = f.sheet();
    const QString big = f.dir.filePath(QStringLiteral("大.png"));
    {
        // 36 million pixels of RGBA: a few hundred milliseconds of decoding.
        QImage picture(6000, 6000, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        QPainter p(&picture);
        for (int x = 0; x < picture.width(); x += 300) p.fillRect(x, 0, 100, picture.height(), Qt::black);
        p.end();
        QVERIFY(picture.save(big));
    }
    const QString small = f.pictureFile(QStringLiteral("小.png"), QSize(600, 400));
    const auto drop = [&](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = y->Image1->mapTo(y, QPoint(400, 300));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(y, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(y, &dropped);
    };
    QSignalSpy shown(y->Image1, &sheet::SheetImage::pageCountChanged);
    drop(small);
    drop(big);
    QVERIFY(y->import->reading());
    QVERIFY(y->ymxs->isVisible());
    QCOMPARE(y->ymxs->text(), QStringLiteral("正在读取乐谱…"));
    f.midi.mapper->clear();
    QTest::keyClick(f.sheetWindow(), Qt::Key_S);
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"80 24 00", "90 3C 5F"}));
    QVERIFY(y->import->reading());  // the note sounded while the picture was being read
    QTRY_VERIFY_WITH_TIMEOUT(!y->import->reading(), 10000);
    QCOMPARE(shown.size(), 1);  // the first drop, read first, was let go
    QCOMPARE(y->Image1->geometry(), QRect(122, 0, 555, 555));  // the big one, fitted
    QCOMPARE(y->CommonDialog1->FileName, big);
    QVERIFY(!y->ymxs->isVisible());
    QVERIFY(f.messages.isEmpty());
}

// A page box Poppler reads as infinite (a number of 400 digits) is shown as an A4 page, not
// scaled by infinity (found by fuzz_sheet_pdf).
void TestSheet::pageOfNoSizeShowsAsA4() {
    SheetFixture f;
    f.open();
    f.import(QStringLiteral(MUYECHAN_SOURCE_DIR "/fuzz/corpus/fuzz_sheet_pdf/infinite_box.pdf"));
    QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join(QLatin1Char('\n'))));
    sheet::SheetImage* image = f.sheet()->Image1;
    QCOMPARE(image->pageCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(image->pageReady(), 5000);
}

QTEST_MAIN(TestSheet)
#include "tst_sheet.moc"
