#pragma once
// A main window on recording MIDI devices, in a folder of its own, with every message box
// collected instead of shown. The window is loaded and shown as the program does it.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/form1.h"
#include "ui/file_list_box.h"
#include "ui/paths.h"
#include "midi_fixture.h"
#include "platform/ui/message_box.h"
#include "platform/ui/single_instance.h"
#include "sheet/sheet_image.h"
#include "sheet/yupuct.h"

// An entry of the score-sheet window's right-click menu, chosen as a user does: a right click on
// the sheet, the entry made current, Enter.
inline void chooseInSheetMenu(Yupuct* sheet, const QString& entry) {
    QTest::mouseClick(sheet->windowHandle(), Qt::RightButton, {}, sheet->Image1->mapTo(sheet, QPoint(400, 300)));
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    QAction* wanted = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == entry) wanted = a;
    }
    QVERIFY2(wanted && wanted->isEnabled(), qPrintable(entry));
    menu->setActiveAction(wanted);
    QTest::keyClick(menu, Qt::Key_Return);
}

// Picks a list entry the way a user does: open the popup, move to the entry, press Enter.
inline void pick(QComboBox* box, int index) {
    box->setFocus();
    box->showPopup();
    QAbstractItemView* view = box->view();
    view->setCurrentIndex(view->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

struct Form1Fixture {
    QTemporaryDir dir;
    MidiFixture midi;
    QStringList messages;  // "title|text" of every box shown
    std::unique_ptr<Form1> form;
    bool ended = false;

    explicit Form1Fixture(bool loadAndShow = true) {
        ui::paths::setForTesting(dir.path(), dir.path());
        QFile::copy(QStringLiteral(MUYECHAN_SOURCE_DIR "/resources/genmidi.txt"),
                    dir.filePath(QStringLiteral("genmidi.txt")));
        platform::setSingleInstanceLockPath(dir.filePath(QStringLiteral("muyechan.lock")));
        platform::setMessagePresenter([this](const QString& text, const QString& title) {
            messages << (title.isEmpty() ? text : title + QLatin1Char('|') + text);
        });
        form = std::make_unique<Form1>();
        form->endProgram = [this] { ended = true; };
        if (loadAndShow) show();
    }
    ~Form1Fixture() {
        form.reset();
        platform::releaseSingleInstance();
        platform::setMessagePresenter({});
    }
    void show() {
        QVERIFY(form->load());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    QWindow* window() const { return form->windowHandle(); }
    // A click on an entry of the file list, as a user does.
    void clickEntry(const QString& name) {
        const auto items = form->File1->findItems(name, Qt::MatchExactly);
        QVERIFY2(!items.isEmpty(), qPrintable(name));
        const QRect r = form->File1->visualItemRect(items.first());
        QTest::mouseClick(window(), Qt::LeftButton, {}, form->File1->viewport()->mapTo(form.get(), r.center()));
    }
    // The centre of a control, in window coordinates.
    QPoint centreOf(QWidget* w) const { return w->mapTo(form.get(), w->rect().center()); }
};
