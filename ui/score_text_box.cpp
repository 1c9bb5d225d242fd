#include "ui/score_text_box.h"

#include <QMimeData>

#include <QTextBlock>

namespace ui {

ScoreTextBox::ScoreTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAnywhere);
}

QString ScoreTextBox::text() const {
    return toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void ScoreTextBox::setText(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(t);
}

int ScoreTextBox::selStart() const {
    const int editor = textCursor().selectionStart();
    // Each line break before the position counts twice.
    return editor + document()->findBlock(editor).blockNumber();
}

int ScoreTextBox::toEditor(int position) const {
    const QString plain = toPlainText();
    int counted = 0;
    int i = 0;
    for (; i < plain.size() && counted < position; ++i) counted += plain[i] == '\n' ? 2 : 1;
    return i;
}

void ScoreTextBox::select(int start, int length) {
    const int from = toEditor(start);
    const int to = toEditor(start + length);
    QTextCursor c = textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void ScoreTextBox::insertFromMimeData(const QMimeData* source) {
    if (pasteFilter_ && source->hasText()) {
        if (const std::optional<QString> instead = pasteFilter_(source->text())) {
            insertPlainText(*instead);
            return;
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace ui
