#pragma once
// The platform's message box: a text, an OK button, and the program's title unless a title of
// its own is given. Tests install a presenter that collects the texts instead of blocking.
#include <QString>
#include <functional>

namespace platform {
using MessagePresenter = std::function<void(const QString& text, const QString& title)>;
void setMessagePresenter(MessagePresenter presenter);
void showMessage(const QString& text, const QString& title = {});

// A yes-or-no question with the program's title; true for yes. Tests answer it themselves.
using QuestionPresenter = std::function<bool(const QString& text)>;
void setQuestionPresenter(QuestionPresenter presenter);
bool askQuestion(const QString& text);
}  // namespace platform
