/*
 * Gives a combo box one handler that runs for a user's pick and for a selection made in code.
 * bindListClick() hangs the handler on the list as a named child object, which the list then owns;
 * setListIndex() changes the index with signals blocked, finds that child and calls the handler
 * itself.
 */
#include "app/widgets/list_click.h"

#include <QLineEdit>

#include "app/layout.h"

namespace ui {
namespace {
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

void fillKeyAndSpeedLists(QComboBox* keyList, QComboBox* speedList) {
    for (const char* k : layout::kKeyItems) keyList->addItem(QString::fromUtf8(k));
    for (const char* s : layout::kSpeedItems) speedList->addItem(QString::fromUtf8(s));
    for (QComboBox* list : {keyList, speedList}) {
        // addItem() on an empty combo box selects that first item, so the selection is taken off
        // again.
        clearListSelection(list);
        list->setEditText(QString());
    }
}

void bindListChange(QComboBox* list, std::function<void()> handler) {
    if (QLineEdit* edit = list->lineEdit()) {
        // textEdited comes from typing and not from setEditText(), so a handler may put the text
        // back without calling itself again.
        QObject::connect(edit, &QLineEdit::textEdited, list, [h = std::move(handler)] { h(); });
    }
}
}  // namespace ui
