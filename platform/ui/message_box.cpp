#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {
namespace {
void showBox(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon,
                    title.isEmpty() ? QApplication::applicationDisplayName() : title, text,
                    QMessageBox::Ok);
    box.exec();
}
MessagePresenter& presenter() {
    static MessagePresenter p = showBox;
    return p;
}
}  // namespace

void setMessagePresenter(MessagePresenter p) { presenter() = p ? std::move(p) : showBox; }
void showMessage(const QString& text, const QString& title) { presenter()(text, title); }
}  // namespace platform
