/*
 * Gives a combo box one handler for the user's picks and for index changes made by code.
 * bindListClick() hangs the handler on the list as a named child; setListIndex() moves the index
 * with the list's signals blocked, then looks that child up and runs the handler itself. A list
 * must therefore be bound before setListIndex() can raise anything.
 */
#include "ui/list_click.h"

#include <QCoreApplication>
#include <QLineEdit>

#include "midi/midiout.h"
#include "play/key_and_speed.h"
#include "play/keytable.h"

namespace ui {
namespace {
// Owned by the list, so the handler lives as long as the list does. The class has no meta-object
// of its own, so bindingOf() tells it from other children by its object name.
class ClickBinding : public QObject {
  public:
    ClickBinding(QComboBox* list, std::function<void()> handler)
        : QObject(list), handler(std::move(handler)) {
        setObjectName(QStringLiteral("listClick"));
    }
    std::function<void()> handler;
};

ClickBinding* bindingOf(QComboBox* list) {
    return list->findChild<ClickBinding*>(QStringLiteral("listClick"), Qt::FindDirectChildrenOnly);
}
}  // namespace

void bindListClick(QComboBox* list, std::function<void()> handler) {
    auto* binding = new ClickBinding(list, std::move(handler));
    // A user's pick arrives as activated(); code goes through setListIndex().
    QObject::connect(list, &QComboBox::activated, binding, [binding] { binding->handler(); });
}

void setListIndex(QComboBox* list, int index) {
    if (list->currentIndex() == index) return;
    {
        const QSignalBlocker block(list);
        list->setCurrentIndex(index);
    }
    if (list->currentIndex() != index) return;  // out of range: nothing selected, nothing raised
    if (auto* b = bindingOf(list)) b->handler();
}

void clearListSelection(QComboBox* list) {
    const QSignalBlocker block(list);
    list->setCurrentIndex(-1);
}

QString speedItemText(int index) {
    return QCoreApplication::translate("SpeedList",
                                       play::kSpeedItems[static_cast<std::size_t>(index)]);
}

void fillKeyAndSpeedLists(QComboBox* keyList, QComboBox* speedList) {
    for (const char* k : play::kKeyItems) keyList->addItem(QString::fromUtf8(k));
    for (int i = 0; i < int(play::kSpeedItems.size()); ++i) speedList->addItem(speedItemText(i));
    for (QComboBox* list : {keyList, speedList}) {
        clearListSelection(list);
        list->setEditText(QString());
    }
}

void bindListChange(QComboBox* list, std::function<void()> handler) {
    if (QLineEdit* edit = list->lineEdit()) {
        // textEdited() reports typing but not text set by code, so setEditText() never runs the
        // handler. A list without an edit field gets no connection.
        QObject::connect(edit, &QLineEdit::textEdited, list, [h = std::move(handler)] { h(); });
    }
}
bool choosePreset(QComboBox* instruments, std::int16_t keyCode) {
    const play::Preset* preset = play::presetForCode(keyCode);
    if (!preset) return false;
    if (preset->instrument >= instruments->count()) return true;
    setListIndex(instruments, preset->instrument);
    // When the instrument was already selected, setListIndex() returned without running the
    // handler, and this is then the one message sent.
    ProgramChange(0, 0, static_cast<std::int16_t>(instruments->currentIndex()));
    return true;
}

}  // namespace ui
