/*
 * Shows messages and questions through replaceable presenters, which start out as modal Qt boxes
 * that block until answered.
 */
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
bool askBox(const QString& text) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No);
    // Enter answers yes, while Escape or closing the box counts as no.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}
// Built on first use; the reference lets the setter replace the stored presenter.
QuestionPresenter& questionPresenter() {
    static QuestionPresenter p = askBox;
    return p;
}
MessagePresenter& presenter() {
    static MessagePresenter p = showBox;
    return p;
}
}  // namespace

// An empty presenter restores the box, so the stored function can be called without a test.
void setMessagePresenter(MessagePresenter p) { presenter() = p ? std::move(p) : showBox; }
void showMessage(const QString& text, const QString& title) { presenter()(text, title); }
void setQuestionPresenter(QuestionPresenter p) { questionPresenter() = p ? std::move(p) : askBox; }
bool askQuestion(const QString& text) { return questionPresenter()(text); }
}  // namespace platform
