// The main window as built from its layout: every control where the layout puts it, the key
// rule with its exception, the stacking, and the window's outline.
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "app/form1_layout.h"
#include "ui/image_widget.h"
#include "ui/score_text_box.h"
#include "ui/key_widget.h"
#include "form1_fixture.h"
#include "score/step_timer.h"

class TestForm1Layout : public QObject {
    Q_OBJECT
private slots:
    void everyControlAsLaidOut();
    void keyRule_data();
    void keyRule();
    void stacking();
    void listsAndCaptions();
    void outlineAndFonts();
};

void TestForm1Layout::everyControlAsLaidOut() {
    Form1Fixture f(false);  // as created, before start-up changes anything
    for (const ui::Control& c : app::form1Controls()) {
        const QString name = c.index < 0 ? QString::fromUtf8(c.name)
                                         : QStringLiteral("%1(%2)").arg(c.name).arg(c.index);
        QObject* o = f.form->control(name);
        QVERIFY2(o, qPrintable(name));
        if (auto* t = qobject_cast<QTimer*>(o)) {
            QCOMPARE(t->interval(), c.timerInterval);
            QVERIFY(!t->isActive());
            continue;
        }
        if (auto* t = qobject_cast<score::StepTimer*>(o)) {
            QCOMPARE(t->interval(), c.timerInterval);
            QVERIFY(!t->isEnabled());
            continue;
        }
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) continue;  // the recorder control has no face
        QCOMPARE(w->geometry(), ui::toPixels(QRect(c.left, c.top, c.width, c.height)));
        QCOMPARE(w->isVisibleTo(f.form.get()) || !c.visible, true);
        QCOMPARE(w->isHidden(), !c.visible);
        QCOMPARE(w->isEnabled() || !w->parentWidget()->isEnabled(), c.enabled);
        if (c.text) {
            if (auto* b = qobject_cast<QPushButton*>(w)) QCOMPARE(b->text(), QString::fromUtf8(c.text));
            if (auto* l = qobject_cast<QLabel*>(w)) QCOMPARE(l->text(), QString::fromUtf8(c.text));
        }
        if (c.tip) QCOMPARE(w->toolTip(), QString::fromUtf8(c.tip));
    }
    // A few positions in pixels, straight from the design.
    QCOMPARE(f.form->size(), QSize(1000, 402));
    QCOMPARE(f.form->Command4->geometry(), QRect(882, 180, 73, 22));
    QCOMPARE(f.form->Text3->geometry(), QRect(651, 200, 305, 196));
    QCOMPARE(f.form->键盘->geometry(), QRect(387, 5, 33, 94));
    QCOMPARE(f.form->Image1[1]->geometry(), QRect(1, 1, 45, 45));
    QCOMPARE(f.form->Image1[0]->geometry().left(), -50);
    QCOMPARE(f.form->windowTitle(), QStringLiteral("木叶蝉电子琴"));
    QVERIFY(!f.form->Command3->isEnabled() && !f.form->Command4->isEnabled());
    QVERIFY(!f.form->Picture3->isEnabled());
}

void TestForm1Layout::keyRule_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("black");
    QTest::newRow("0 C") << 0 << 645 << false;
    QTest::newRow("1 C#") << 1 << 870 << true;
    QTest::newRow("4 E") << 4 << 1365 << false;
    QTest::newRow("5 F") << 5 << 1725 << false;
    QTest::newRow("6 F#") << 6 << 1950 << true;
    QTest::newRow("12 C") << 12 << 3165 << false;
    QTest::newRow("62 D") << 62 << 13605 << false;
    QTest::newRow("63 D#") << 63 << 13830 << true;
    QTest::newRow("64 E, the exception") << 64 << 13950 << false;
}

void TestForm1Layout::keyRule() {
    QFETCH(int, index);
    QFETCH(int, left);
    QFETCH(bool, black);
    const QRect r = app::keyRectTwips(index);
    QCOMPARE(r.left(), left);
    QCOMPARE(app::isBlackKey(index), black);
    QCOMPARE(r.height(), black ? 1935 : 2835);
    QCOMPARE(r.width(), black ? 280 : 380);
    Form1Fixture f(false);
    QCOMPARE(f.form->Picture1[index]->geometry(), ui::toPixels(r));
    QCOMPARE(f.form->Picture1[index]->isBlack(), black);
}

void TestForm1Layout::stacking() {
    Form1Fixture f(false);
    auto keyAt = [&](QPoint p) {
        auto* k = qobject_cast<ui::KeyWidget*>(f.form->childAt(p));
        return k ? k->index() : -1;
    };
    // Where the C# key overlaps C and D, the black key is hit; below it, the white keys.
    const QRect cs = f.form->Picture1[1]->geometry();
    QCOMPARE(keyAt(QPoint(cs.left() + 1, cs.top() + 40)), 1);
    QCOMPARE(keyAt(QPoint(cs.right() - 1, cs.top() + 40)), 1);
    QCOMPARE(keyAt(QPoint(cs.left() + 1, cs.bottom() + 20)), 0);
    QCOMPARE(keyAt(QPoint(cs.right() - 1, cs.bottom() + 20)), 2);
    // The overlays lie above the keys when shown.
    const QPoint underText3 = f.centreOf(f.form->Picture1[60]);
    f.form->Text3->show();
    QCOMPARE(keyAt(underText3), -1);
    f.form->Text3->hide();
    f.form->谱->show();
    QCOMPARE(keyAt(f.centreOf(f.form->Picture1[5])), -1);
    f.form->谱->hide();
    // The mute pad's lowest pixel row lies under the keys.
    const QRect pad = f.form->Label1->geometry();
    QCOMPARE(keyAt(QPoint(f.form->Picture1[0]->geometry().center().x(), pad.bottom())), 0);
}

void TestForm1Layout::listsAndCaptions() {
    Form1Fixture f(false);
    QCOMPARE(f.form->YD->count(), 12);
    QCOMPARE(f.form->YD->itemText(1), QStringLiteral("C#"));
    QCOMPARE(f.form->SD->count(), 13);
    QCOMPARE(f.form->SD->itemText(6), QStringLiteral("90 拍/分"));
    QCOMPARE(f.form->SD->itemText(8), QStringLiteral("100拍/分"));
    QCOMPARE(f.form->YD->currentIndex(), -1);
    QCOMPARE(f.form->SD->currentIndex(), -1);
    QCOMPARE(f.form->Label1->text(), QStringLiteral("消    音    板"));
    QVERIFY(f.form->YD->isEditable() && f.form->SD->isEditable());
    QVERIFY(!f.form->ComDevies->isEditable() && !f.form->ComSounds->isEditable());
}

void TestForm1Layout::outlineAndFonts() {
    Form1Fixture f;
    const QRegion mask = f.form->mask();
    QVERIFY(!mask.isEmpty());
    // See-through: the rounded corners, the strip below the skin; opaque: keys over the key bed,
    // the loudspeakers and the control panel.
    QVERIFY(!mask.contains(QPoint(0, 0)));
    QVERIFY(!mask.contains(QPoint(999, 0)));
    QVERIFY(!mask.contains(QPoint(500, 401)));
    QVERIFY(mask.contains(f.centreOf(f.form->Picture1[30])));
    QVERIFY(mask.contains(f.centreOf(f.form->Picture1[31])));
    QVERIFY(mask.contains(QPoint(120, 100)));
    QVERIFY(mask.contains(QPoint(500, 100)));
    // What is drawn where the window is see-through is exactly the key colour.
    const QImage shot = f.form->grab().toImage();
    QCOMPARE(shot.pixelColor(500, 401), QColor(0, 128, 0));
    QVERIFY(shot.pixelColor(f.centreOf(f.form->Picture1[30])) != QColor(0, 128, 0));
    // Captions are drawn in the faces their GB2312 names map to.
    QCOMPARE(QFontInfo(f.form->Label9->font()).family(), QStringLiteral("AR PL UMing CN"));
    QCOMPARE(QFontInfo(f.form->YD->font()).family(), QStringLiteral("WenQuanYi Zen Hei"));
    QCOMPARE(QFontInfo(f.form->Command3->font()).family(), QStringLiteral("AR PL UKai CN"));
    // The two AR PL faces are drawn unhinted (platform/ui/fonts.cpp), as a font asked for no
    // hinting is; a face with hinting instructions of its own (DejaVu) keeps its hinting.
    const auto drawn = [](QFont font, QFont::HintingPreference hinting) {
        font.setHintingPreference(hinting);
        QImage image(120, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("录音 Hx"));
        return image;
    };
    const struct {
        QFont font;
        bool unhinted;
    } faces[] = {
        {f.form->Label9->font(), true},
        {f.form->Command3->font(), true},
        {QFont(QStringLiteral("DejaVu Sans"), 12), false},
    };
    for (const auto& face : faces) {
        if (!face.unhinted && QFontInfo(face.font).family() != QStringLiteral("DejaVu Sans")) continue;  // not installed
        QCOMPARE(drawn(face.font, QFont::PreferDefaultHinting) == drawn(face.font, QFont::PreferNoHinting),
                 face.unhinted);
    }
}

QTEST_MAIN(TestForm1Layout)
#include "tst_form1_layout.moc"
