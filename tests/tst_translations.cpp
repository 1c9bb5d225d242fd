// The English interface beside the Chinese one: the locale chooses the language, every text of
// the program has its translation, and the English captions fit the fixed layout of both windows.
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>

#include "app/command_line.h"
#include "app/keyboard_map.h"
#include "app/sheet_opening.h"
#include "app/translations.h"
#include "form1_fixture.h"
#include "sheet/yupuct.h"
#include "ui/face_button.h"
#include "ui/score_text_box.h"

namespace {

// One ideograph is enough to fail a caption. The test goes by Unicode script, so Latin letters,
// digits and spaces pass, and an empty text has none.
bool hasHan(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.script() == QChar::Script_Han; });
}

// Where a label's text can be seen: its own width, up to a control laid over it on the right.
int visibleWidth(const QLabel* label) {
    // Label and siblings share one parent, so their geometries are in the same coordinates and
    // compare directly.
    QRect room = label->geometry();
    for (QObject* o : label->parentWidget()->children()) {
        auto* other = qobject_cast<QWidget*>(o);
        // Other labels and hidden controls take no room away. Because isVisible() is false for
        // everything in a window not yet shown, the window has to be on screen before widths are
        // measured.
        if (!other || other == label || qobject_cast<const QLabel*>(other) || !other->isVisible())
            continue;
        const QRect g = other->geometry();
        const int overlap = std::min(g.bottom(), room.bottom()) - std::max(g.top(), room.top());
        // Only a control that starts inside the label and shares more than half its height narrows
        // the room. A label from x = 10 to 109 with a button starting at 80 ends at 79, so 70
        // pixels remain. Each cut also lowers the right edge for the next comparison, so the
        // leftmost such control decides, in whatever order the children come.
        if (g.left() > room.left() && g.left() <= room.right() && 2 * overlap > room.height())
            room.setRight(g.left() - 1);
    }
    return room.width();
}

// Every caption of a window is English and can be read whole where it stands.
void checkCaptions(QWidget* window) {
    // QVERIFY2 returns from this helper at the first bad caption and marks the test failed, but
    // the calling test carries on with its next statement.
    for (auto* b : window->findChildren<ui::FaceButton*>()) {
        if (b->text().isEmpty()) continue;
        const QString what = b->objectName() + QStringLiteral(": ") + b->text();
        QVERIFY2(!hasHan(b->text()), qPrintable(what));
        const ui::FaceButton::Caption c = b->captionLayout();
        // A font sized in pixels reports a point size of -1 and fails here as well.
        QVERIFY2(c.font.pointSizeF() >= 7, qPrintable(what));
        const QSize room = b->rect().adjusted(2, 2, -2, -2).size();
        // A rotated caption runs along the button's height, so width and height swap: a 24 by 80
        // button leaves 20 by 76 inside the margins, and the text is laid out in 76 by 20.
        const QSize space = c.rotated ? room.transposed() : room;
        // The rectangle returned can be larger than the space given when the wrapped text does not
        // fit, which is what the comparison below detects.
        const QRect needed = QFontMetrics(c.font).boundingRect(
            QRect(QPoint(), space), Qt::AlignCenter | Qt::TextWordWrap, b->text());
        QVERIFY2(needed.width() <= space.width() && needed.height() <= space.height(),
                 qPrintable(what));
        // No word is broken: each fits on a line of its own.
        for (const QString& word : b->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            QVERIFY2(QFontMetrics(c.font).horizontalAdvance(word) <= space.width(),
                     qPrintable(what));
    }
    for (auto* l : window->findChildren<QLabel*>()) {
        if (l->text().isEmpty() || !l->isVisibleTo(window)) continue;
        const QString what = l->objectName() + QStringLiteral(": ") + l->text();
        QVERIFY2(!hasHan(l->text()), qPrintable(what));
        QVERIFY2(l->font().pointSizeF() >= 7, qPrintable(what));
        // Labels are measured as a single line, without the wrapping allowed for buttons.
        QVERIFY2(QFontMetrics(l->font()).horizontalAdvance(l->text()) <= visibleWidth(l),
                 qPrintable(what));
    }
}

}  // namespace

class TestTranslations : public QObject {
    Q_OBJECT
  private slots:
    void languageFollowsTheLocale_data();
    void languageFollowsTheLocale();
    void everyTextIsTranslated();
    void englishWindowsFitTheirLayout();
    void commandLineSpeaksTheLanguage();
};

void TestTranslations::languageFollowsTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("english");
    QTest::newRow("en_US") << "en_US" << true;
    QTest::newRow("en_GB") << "en_GB" << true;
    QTest::newRow("de_DE: no German, English is closer than Chinese") << "de_DE" << true;
    QTest::newRow("zh_CN") << "zh_CN" << false;
    QTest::newRow("zh_TW") << "zh_TW" << false;
    QTest::newRow("C: no language named") << "C" << false;
}

void TestTranslations::languageFollowsTheLocale() {
    QFETCH(QString, locale);
    QFETCH(bool, english);
    // Both sides are reduced to a bool, so a false row says only that the language is not English.
    QCOMPARE(platform::languageForLocale(QLocale(locale)) == platform::Language::English, english);
}

// A text added to the program without its English translation fails here, naming it.
void TestTranslations::everyTextIsTranslated() {
    QTemporaryDir dir;
    const QString ts = dir.filePath(QStringLiteral("check.ts"));
    // lupdate rewrites the file it is given, so it works on a copy and the source tree stays
    // unchanged.
    QVERIFY(QFile::copy(QStringLiteral(MUYECHAN_SOURCE_DIR "/translations/muyechan_en.ts"), ts));
    // QFile::copy carries the permissions over; a copy of a read-only file could not be updated.
    QFile::setPermissions(ts, QFile::ReadOwner | QFile::WriteOwner);
    QProcess lupdate;
    lupdate.setWorkingDirectory(QStringLiteral(MUYECHAN_SOURCE_DIR));
    // lupdate merges the texts found in these folders into the copy, and one without an entry is
    // added as unfinished. The folder names are relative to the working directory set above.
    lupdate.start(QStringLiteral(LUPDATE),
                  {"-silent", "-locations", "none", "-no-obsolete", "-source-language", "zh_CN",
                   "-target-language", "en", "app", "sheet", "ui", "controls", "score", "play",
                   "midi", "platform", "-ts", ts});
    QVERIFY(lupdate.waitForFinished(120000));
    QCOMPARE(lupdate.exitCode(), 0);
    QFile file(ts);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QStringList untranslated;
    // Markup inside a text is escaped in the file, so [^<]* spans the whole source text.
    static const QRegularExpression unfinished(
        QStringLiteral("<source>([^<]*)</source>\\s*<translation type=\"unfinished\""));
    for (auto it = unfinished.globalMatch(text); it.hasNext();)
        untranslated << it.next().captured(1);
    QVERIFY2(
        untranslated.isEmpty(),
        qPrintable(QStringLiteral("no English for: ") + untranslated.join(QStringLiteral(" / ")) +
                   QStringLiteral("\n(tools/update-translations, then translate them)")));
}

void TestTranslations::englishWindowsFitTheirLayout() {
    // Declared before the fixture, so it is destroyed after it and the language holds for the
    // window's whole life.
    app::Translations english(platform::Language::English);
    QVERIFY(english.complete());
    Form1Fixture f(false);
    QFile::copy(QStringLiteral(MUYECHAN_SOURCE_DIR "/resources/genmidi_en.txt"),
                f.dir.filePath(QStringLiteral("genmidi_en.txt")));
    f.show();
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Muyechan Keyboard"));
    QCOMPARE(f.form->Command2->text(), QStringLiteral("Autoplay"));
    QCOMPARE(f.form->ComSounds->itemText(0), QStringLiteral("Acoustic Grand Piano"));
    QCOMPARE(f.form->ComSounds->count(), 128);
    QCOMPARE(f.form->SD->currentText(), QStringLiteral("90 BPM"));
    QVERIFY(f.form->Command1->toolTip().startsWith(QStringLiteral("Quit")));
    checkCaptions(f.form.get());

    // The captions that change as the user plays fit too; the placeholder of a take reads as no
    // note.
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->键盘));
    QCOMPARE(f.form->键盘->text(), QStringLiteral("Mouse"));
    // Capitals, brackets and the listed punctuation must be absent from the placeholder;
    // lower-case words may appear.
    QVERIFY(!f.form->Text3->toPlainText().contains(
        QRegularExpression(QStringLiteral("[A-Z\\[\\];'/]"))));
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->Command3));
    QCOMPARE(f.form->Command3->text(), QStringLiteral("Play from cursor"));
    // Checked again while both buttons show their changed captions, before the next click on the
    // first one.
    checkCaptions(f.form.get());
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->键盘));
    // The instrument names on the keyboard map are printed whole: a name wider than its keycap's
    // top face is cut off at the face's edges, which then show the red of its letters.
    const QImage map = app::keyboardMapImage(1.0).convertToFormat(QImage::Format_ARGB32);
    const auto redAt = [&map](const QRect& strip) {
        int n = 0;
        for (int y = strip.top(); y <= strip.bottom(); ++y) {
            for (int x = strip.left(); x <= strip.right(); ++x) {
                const QColor c = map.pixelColor(x, y);
                // Pure red counts, while red half blended into white (255, 128, 128) does not, so
                // faint edge pixels are ignored.
                n += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        }
        return n;
    };
    for (const app::KeyboardMapKey& k : app::keyboardMapLayout()) {
        if (k.kind != app::KeyboardMapKey::Kind::Preset) continue;
        // The image was drawn at scale 1.0, so layout coordinates serve as pixel positions. For a
        // cap from x = 10 to 49, the columns examined are 13 and 46.
        const QRect cap = k.rect.toAlignedRect();
        QVERIFY2(redAt(QRect(cap.left() + 3, cap.top(), 1, cap.height())) +
                         redAt(QRect(cap.right() - 3, cap.top(), 1, cap.height())) ==
                     0,
                 qPrintable(k.label));
    }

    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->XSYP));
    Yupuct* sheet = f.form->sheet->window();
    // The pointer is tested first, so a window that never opened fails here instead of being
    // dereferenced. Waiting for exposure matters because the caption check skips controls that are
    // not visible.
    QVERIFY(sheet && QTest::qWaitForWindowExposed(sheet));
    QCOMPARE(sheet->dryp->text(), QStringLiteral("Import score"));
    checkCaptions(sheet);
}

void TestTranslations::commandLineSpeaksTheLanguage() {
    {
        // The inner block limits the translation's life: it is destroyed at the closing brace,
        // before the last check parses the same arguments again.
        app::Translations english(platform::Language::English);
        const app::CommandLine help = app::parseCommandLine({"muyechan", "--help"});
        QVERIFY2(help.output.startsWith(QStringLiteral("Usage: muyechan")),
                 qPrintable(help.output));
        const app::CommandLine bad = app::parseCommandLine({"muyechan", "--audio", "loud"});
        // An empty optional differs from 2, so a rejected value that set no exit code fails the
        // comparison.
        QCOMPARE(bad.exitCode, std::optional<int>(2));
        QVERIFY2(bad.output.contains(QStringLiteral("not \"loud\"")), qPrintable(bad.output));
    }
    // Without the translation the program's own Chinese is back.
    QVERIFY(
        app::parseCommandLine({"muyechan", "--help"}).output.startsWith(QStringLiteral("用法")));
}

// Widgets and font metrics need a full application object, which this macro creates.
QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
