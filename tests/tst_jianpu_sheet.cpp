// The score typeset as a 简谱 sheet: what the reading keeps of the text, the pages compared with
// reference renderings, the files it is saved as (the PDF read back by Poppler), and the
// score-sheet window's menu, pages and saving driven as a user does.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QFontDatabase>
#include <QtTest>
#include <poppler-qt6.h>

#include "app/command_line.h"
#include "app/sheet_opening.h"
#include "form1_fixture.h"
#include "platform/ui/file_dialog.h"
#include "score/jianpu_sheet.h"
#include "sheet/sheet_image.h"
#include "sheet/yupuct.h"
#include "ui/score_text_box.h"

namespace {

// One symbol as the tests write it: "q#5'.~" a quaver sharp 5 an octave up, dotted and tied;
// "-" a dash, "|" a bar line.
QString describe(const score::SheetSymbol& s) {
    using K = score::SheetSymbol::Kind;
    if (s.kind == K::Bar) return QStringLiteral("|");
    if (s.kind == K::Dash) return QStringLiteral("-");
    QString d = s.underlines == 1 ? QStringLiteral("q") : s.underlines == 2 ? QStringLiteral("s") : s.underlines == 3 ? QStringLiteral("d") : QString();
    d += QString(std::abs(s.accidental), s.accidental > 0 ? QLatin1Char('#') : QLatin1Char('b'));
    d += QString::number(s.digit);
    d += QString(std::abs(s.octave), s.octave > 0 ? QLatin1Char('\'') : QLatin1Char(','));
    d += QString(s.dots, QLatin1Char('.'));
    if (s.tie) d += QLatin1Char('~');
    return d;
}

QString describe(const score::JianpuSheet& sheet) {
    QStringList out;
    for (const auto& s : sheet.symbols) out << describe(s);
    return out.join(QLatin1Char(' '));
}

// Pixels that differ by more than a faint anti-aliasing edge.
int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return std::max(a.width() * a.height(), b.width() * b.height());
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8), y = b.convertToFormat(QImage::Format_Grayscale8);
    int n = 0;
    for (int r = 0; r < x.height(); ++r) {
        const uchar* p = x.constScanLine(r);
        const uchar* q = y.constScanLine(r);
        for (int c = 0; c < x.width(); ++c) n += std::abs(int(p[c]) - int(q[c])) > 96;
    }
    return n;
}

int inkPixels(const QImage& image, QRect within = {}) {
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    const QRect r = within.isNull() ? g.rect() : within & g.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += g.constScanLine(y)[x] < 128;
    return n;
}

QString referenceFolder() { return QStringLiteral(MUYECHAN_SOURCE_DIR "/tests/data/jianpu_sheet"); }

// A song long enough for several pages of the sheet area.
QString longSong(int bars) {
    QString s = QStringLiteral("title=长歌\n1=G\n4/4\n4=100\n");
    for (int i = 0; i < bars; ++i) s += QStringLiteral("1 q2 q3 5 s6 s5 s3 s2 | ");
    return s;
}

}  // namespace

class TestJianpuSheet : public QObject {
    Q_OBJECT
private slots:
    // What the sheet draws of each token, written by hand from the notation.
    void readsWhatIsDrawn_data() {
        QTest::addColumn<QString>("jianpu");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("lengths") << "1 q2 s3 d4 5 - -" << "1 q2 s3 d4 5 - - |";
        QTest::newRow("dots") << "1. q2. s3.. 4" << "1. q2. s3.. 4 |";
        QTest::newRow("octaves, 8 and 9") << "1' 2'' 3, 4,, 8 9" << "1' 2'' 3, 4,, 1' 2' |";
        QTest::newRow("accidentals") << "#1 b7, ##4 0" << "#1 b7, ##4 0 |";
        QTest::newRow("ties, also over dashes and lines") << "1~ 1 3 -~\n3 |" << "1~ 1 3~ - 3 |";
        QTest::newRow("bar lines once, repeat signs as bar lines") << "1 2 || 3 4 :| 5 |" << "1 2 | 3 4 | 5 |";
        QTest::newRow("what the import passes over") << "L: 一 闪 一 闪\n1 \\p 2 ( 3 )" << "1 2 3 |";
    }
    void readsWhatIsDrawn() {
        QFETCH(QString, jianpu);
        QFETCH(QString, drawn);
        const score::JianpuSheetRead read = score::readJianpuSheet(jianpu);
        QVERIFY2(read.ok, qPrintable(read.message));
        QCOMPARE(describe(read.sheet), drawn);
    }

    void readsTheHeader() {
        const score::JianpuSheetRead read =
            score::readJianpuSheet(QStringLiteral("title=茉莉花\ncomposer=民歌\n1=Bb\n6/8,8\n4=72\n1 2 3"));
        QVERIFY(read.ok);
        QCOMPARE(read.sheet.title, QStringLiteral("茉莉花"));
        QCOMPARE(read.sheet.composer, QStringLiteral("民歌"));
        QCOMPARE(read.sheet.key, QStringLiteral("1=♭B"));
        QCOMPARE(read.sheet.meter, QStringLiteral("6/8"));
        QCOMPARE(read.sheet.tempo, 72);
        QCOMPARE(read.sheet.beatLength, 48);  // a compound meter beams in dotted crotchets

        // The sheet of a score imported from that 简谱, as the main window shows it: the same head.
        const QString jianpu = QStringLiteral("title=茉莉花\ncomposer=民歌\n1=Bb\n6/8,8\n4=72\nq5 | 1 2 3 |");
        const score::JianpuImport imported = score::importJianpu(jianpu);
        QVERIFY(imported.ok);
        const score::JianpuSheetRead again = score::jianpuSheetForScore(imported.text, score::exportOptionsFor(imported));
        QVERIFY2(again.ok, qPrintable(again.message));
        QCOMPARE(again.sheet.title, QStringLiteral("茉莉花"));
        QCOMPARE(again.sheet.composer, QStringLiteral("民歌"));
        QCOMPARE(again.sheet.key, QStringLiteral("1=♭B"));
        QCOMPARE(again.sheet.meter, QStringLiteral("6/8"));
        QCOMPARE(again.sheet.tempo, 72);
    }

    // A mistake is told as the import tells it, and there is no sheet.
    void mistakesAreTheImports() {
        const QString bad = QStringLiteral("1=C\n1 2 q\n");
        const score::JianpuSheetRead read = score::readJianpuSheet(bad);
        QVERIFY(!read.ok);
        QCOMPARE(read.message, score::importJianpu(bad).message);
        QVERIFY(read.message.contains(QStringLiteral("第 2 行第 6 列")));
        QVERIFY(read.sheet.symbols.empty());
    }

    // Small sheets against their reference renderings (tests/data/jianpu_sheet), so a change of
    // the layout is a conscious one: MUYECHAN_WRITE_REFERENCES=1 writes them anew.
    void matchesReferenceRenderings_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("小星星") << "twinkle";
        QTest::newRow("rhythms") << "rhythms";
        QTest::newRow("accidentals, octaves and ties") << "marks";
    }
    void matchesReferenceRenderings() {
        QFETCH(QString, name);
        QFile text(referenceFolder() + QLatin1Char('/') + name + QStringLiteral(".txt"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        const score::JianpuSheetRead read = score::readJianpuSheet(QString::fromUtf8(text.readAll()));
        QVERIFY2(read.ok, qPrintable(read.message));
        const score::SheetLayout layout = score::layoutJianpuSheet(read.sheet, QSizeF(480, 0));
        QCOMPARE(layout.pages.size(), std::size_t(1));
        const QImage drawn = score::renderSheetPage(layout, 0, 1.0);
        const QString reference = referenceFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
        if (qEnvironmentVariableIntValue("MUYECHAN_WRITE_REFERENCES")) {
            QVERIFY(drawn.save(reference));
            QSKIP("reference written");
        }
        const QImage expected(reference);
        QVERIFY(!expected.isNull());
        QCOMPARE(drawn.size(), expected.size());
        const int ink = inkPixels(expected);
        QVERIFY(ink > 500);
        const int differing = differingPixels(drawn, expected);
        QVERIFY2(differing <= ink / 50, qPrintable(QStringLiteral("%1 of %2 ink pixels differ").arg(differing).arg(ink)));
    }

    // Broken into systems and pages, every note is drawn once and nothing leaves its page; a tie
    // into the next system is drawn as two halves.
    void pagesKeepEveryNote() {
        const score::JianpuSheetRead read = score::readJianpuSheet(longSong(60));
        QVERIFY(read.ok);
        const score::SheetLayout layout = score::layoutJianpuSheet(read.sheet, QSizeF(800, 555));
        QVERIFY(layout.pages.size() > 2);
        std::size_t digits = 0;
        for (const auto& page : layout.pages) {
            for (const auto& t : page.texts) {
                digits += t.font == score::kSheetDigit;
                QVERIFY(t.baseline.x() >= 0 && t.baseline.x() < 800 && t.baseline.y() > 0 && t.baseline.y() < 555);
            }
            for (const QLineF& l : page.lines) QVERIFY(l.y1() < 555 && l.y2() < 555 && l.x2() <= 800);
        }
        QCOMPARE(digits, std::size_t(60 * 8));

        const score::JianpuSheetRead tied = score::readJianpuSheet(QStringLiteral("1 2 3 4~ | 4 5 6 7 | 1 2 3 4 |"));
        QVERIFY(tied.ok);
        const score::SheetLayout narrow = score::layoutJianpuSheet(tied.sheet, QSizeF(230, 0));
        std::size_t arcs = 0;
        for (const auto& page : narrow.pages) arcs += page.arcs.size();
        QCOMPARE(arcs, std::size_t(2));
    }

    // PDF (read back by Poppler: pages that show the notes), SVG and PNG; a name of another kind
    // or a folder that cannot be written gets a message and leaves no file.
    void savesFiles() {
        QTemporaryDir dir;
        const score::JianpuSheetRead read = score::readJianpuSheet(longSong(140));
        QVERIFY(read.ok);
        const QString pdf = dir.filePath(QStringLiteral("长歌.pdf"));
        QVERIFY(score::saveJianpuSheet(read.sheet, pdf).ok);
        const std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
        QVERIFY(doc && !doc->isLocked());
        QVERIFY(doc->numPages() >= 2);
        QCOMPARE(doc->info(QStringLiteral("Title")), QStringLiteral("长歌"));
        const std::unique_ptr<Poppler::Page> first = doc->page(0);
        QVERIFY(first);
        QCOMPARE(first->pageSize(), QSize(595, 842));  // A4 in points
        const QImage printed = first->renderToImage(96, 96);
        QVERIFY(inkPixels(printed) > 5000);
        // The title is text in the PDF, in a font that carries its characters.
        QVERIFY(first->text(QRectF()).contains(QStringLiteral("长歌")));

        const QString svg = dir.filePath(QStringLiteral("长歌.svg"));
        QVERIFY(score::saveJianpuSheet(read.sheet, svg).ok);
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.viewBoxF().width(), 794.0);
        // Its text names a family that is installed and writes Chinese (not the Windows name
        // 宋体, which a reader here would replace with whatever it has).
        QFile svgFile(svg);
        QVERIFY(svgFile.open(QIODevice::ReadOnly));
        const QString svgText = QString::fromUtf8(svgFile.readAll());
        QSet<QString> families;
        static const QRegularExpression familyAttribute(QStringLiteral("font-family=\"([^\"]*)\""));
        for (auto it = familyAttribute.globalMatch(svgText); it.hasNext();) families << it.next().captured(1);
        QVERIFY(!families.isEmpty());
        for (const QString& family : families) {
            QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family));
            QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese), qPrintable(family));
        }
        if (QFontDatabase::families().contains(QStringLiteral("AR PL UMing CN")))
            QCOMPARE(families, QSet<QString>{QStringLiteral("AR PL UMing CN")});

        const QString png = dir.filePath(QStringLiteral("长歌.png"));
        QVERIFY(score::saveJianpuSheet(read.sheet, png).ok);
        const QImage picture(png);
        QCOMPARE(picture.width(), 794 * 2);
        QVERIFY(inkPixels(picture) > 20000);

        for (const QString& wrong : {dir.filePath(QStringLiteral("长歌.gif")), dir.filePath(QStringLiteral("无此文件夹/长歌.pdf"))}) {
            const score::SheetFileResult r = score::saveJianpuSheet(read.sheet, wrong);
            QVERIFY(!r.ok);
            QVERIFY(!r.message.isEmpty());
            QVERIFY(!QFile::exists(wrong));
        }
    }

    // --render-jianpu from 简谱 text and from score text; a wrong kind of file name is bad input.
    void commandLine() {
        QTemporaryDir dir;
        const auto run = [](const QStringList& args) { return app::parseCommandLine(QStringList{"muyechan"} + args); };
        const QString jianpu = dir.filePath(QStringLiteral("小星星.txt"));
        QFile in(jianpu);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("title=小星星\n1=D\n4/4\n1 1 5 5 | 6 6 5 - |\n");
        in.close();
        const QString score = dir.filePath(QStringLiteral("记录1.txt"));
        QFile s(score);
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write("QS8SHHJJH16G8GFFDDS16Q\r\n");
        s.close();
        for (const QString& from : {jianpu, score}) {
            const QString out = dir.filePath(QFileInfo(from).completeBaseName() + QStringLiteral(".png"));
            const app::CommandLine c = run({"--render-jianpu", from, out, "--key", "D"});
            QCOMPARE(c.exitCode.value_or(-1), 0);
            QVERIFY(inkPixels(QImage(out)) > 2000);
        }
        const QString never = dir.filePath(QStringLiteral("小星星.doc"));
        const app::CommandLine c = run({"--render-jianpu", jianpu, never});
        QCOMPARE(c.exitCode.value_or(-1), 2);
        QVERIFY(c.output.contains(QStringLiteral("PDF")));
        QVERIFY(!QFile::exists(never));
    }

    // In the score-sheet window: the right-click menu shows the main window's score as 简谱,
    // Page Down and the wheel turn its pages and play nothing, the PC keyboard still plays,
    // and 保存简谱图… writes the PDF.
    void windowShowsTurnsAndSaves() {
        Form1Fixture f;
        std::optional<QString> saveAs;
        platform::setSaveFileChooser([&](const platform::SaveFileRequest&) { return saveAs; });
        f.form->Text3->setPlainText(QStringLiteral("Q") + QString(QStringLiteral("S8D8F8G8H8J8K8L8")).repeated(40) + QStringLiteral("Q"));
        QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->XSYP));
        Yupuct* w = f.form->sheet->window();
        QVERIFY(w && QTest::qWaitForWindowExposed(w));
        QWindow* win = w->windowHandle();
        const auto choose = [&](const QString& entry) { chooseInSheetMenu(w, entry); };
        choose(QStringLiteral("显示简谱"));
        QTRY_VERIFY(w->Image1->pageCount() > 1);
        QCOMPARE(w->Image1->page(), 0);
        QTRY_VERIFY(w->Image1->pageReady());  // drawn on the sheet's own thread
        const QRect area(w->Image1->mapTo(w, QPoint(0, 0)), w->Image1->size());
        QVERIFY(inkPixels(w->grab().toImage(), area) > 3000);

        const std::size_t before = f.midi.mapper->messages().size();
        QTest::keyClick(win, Qt::Key_PageDown);
        QTRY_COMPARE(w->Image1->page(), 1);
        QTest::keyClick(win, Qt::Key_PageUp);
        QTRY_COMPARE(w->Image1->page(), 0);
        const QPoint at = w->Image1->mapTo(w, QPoint(400, 300));
        QWheelEvent down(at, w->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(win, &down);
        QCOMPARE(w->Image1->page(), 1);
        QCOMPARE(f.midi.mapper->messages().size(), before);
        QTest::keyClick(win, Qt::Key_S);
        QTRY_VERIFY(f.midi.mapper->messages().size() > before);
        QCOMPARE(w->Image1->page(), 1);

        saveAs = f.dir.filePath(QStringLiteral("简谱.pdf"));
        choose(QStringLiteral("保存简谱图…"));
        QTRY_VERIFY(QFile::exists(*saveAs));
        const std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(*saveAs);
        QVERIFY(doc && doc->numPages() >= 1);

        // A score without notes: told, and the sheet on show stays.
        const int pages = w->Image1->pageCount();
        f.form->Text3->setPlainText(QString());
        choose(QStringLiteral("显示简谱"));
        QTRY_COMPARE(f.messages.size(), 1);
        QCOMPARE(w->Image1->pageCount(), pages);
        platform::setSaveFileChooser({});
    }
};

QTEST_MAIN(TestJianpuSheet)
#include "tst_jianpu_sheet.moc"
