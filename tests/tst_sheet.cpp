// The score-sheet window through the real windows: opened from the main window's button, played
// on the PC keyboard, sheets imported through the file dialog, checked on the messages that
// reach the device and on what the sheet area shows.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <optional>

#include "form1_fixture.h"
#include "ui/file_list_box.h"
#include "platform/ui/file_dialog.h"
#include "sheet/fitting.h"
#include "sheet/sheet_image.h"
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
    void import(std::optional<QString> file) {
        answer = std::move(file);
        click(sheet()->dryp);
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

}  // namespace

class TestSheet : public QObject {
    Q_OBJECT
private slots:
    void fitting_data();
    void fitting();
    void openingAndPlaying();
    void returning_data();
    void returning();
    void importsAndCancels();
    void refusedPictures_data();
    void refusedPictures();
};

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
    QCOMPARE(f.requests[0].nameFilters, QStringList{"GIF图像 (*.gif)"});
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
    f.import(bad);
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

QTEST_MAIN(TestSheet)
#include "tst_sheet.moc"
