/*
 * Holds the score as plain text with single line feeds and translates at its edges, where a line
 * break counts as two characters. text() and selStart() convert outwards; setText() and toEditor()
 * convert inwards, and select() and markPlaying() go through toEditor(). Any new method that takes
 * or returns a position has to convert it too.
 */
#include "ui/score_text_box.h"

#include <QMimeData>
#include <QScrollBar>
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
    // With "ab", a break and "cd", a caret before "c" is at 3 in the editor and in block 1, which
    // gives 4.
    const int editor = textCursor().selectionStart();
    // Each line break before the position counts twice.
    return editor + document()->findBlock(editor).blockNumber();
}

int ScoreTextBox::toEditor(int position) const {
    const QString plain = toPlainText();
    int counted = 0;
    int i = 0;
    // Position 4 in that text leads back to 3. Position 3, between CR and LF, also gives 3, just
    // after the break, and a position past the end gives the end.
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

void ScoreTextBox::markPlaying(int start, int length) {
    if (length <= 0) {
        setExtraSelections({});
        return;
    }
    // A cursor of its own, so the user's caret and selection are not moved.
    QTextCursor mark(document());
    // characterCount() includes the closing paragraph separator, so the last valid position is one
    // less.
    mark.setPosition(std::min(toEditor(start), document()->characterCount() - 1));
    mark.setPosition(std::min(toEditor(start + length), document()->characterCount() - 1),
                     QTextCursor::KeepAnchor);
    QTextEdit::ExtraSelection sounding;
    sounding.cursor = mark;
    // The amber of a sounding key, under the box's own ink.
    sounding.format.setBackground(QColor(0xFF, 0xC8, 0x40));
    setExtraSelections({sounding});
    scrollIntoView(mark);
}

QRect ScoreTextBox::playingMarkRect() const {
    const QList<QTextEdit::ExtraSelection> marks = extraSelections();
    if (marks.isEmpty()) return {};
    QTextCursor from = marks.first().cursor;
    QTextCursor to = from;
    from.setPosition(from.selectionStart());
    to.setPosition(to.selectionEnd());
    return cursorRect(from).united(cursorRect(to));
}

void ScoreTextBox::scrollIntoView(const QTextCursor& mark) {
    // The box scrolls by lines: by as many as the distance holds, until the mark's line is in
    // full view.
    QTextCursor head(mark);
    head.setPosition(mark.selectionStart());
    QScrollBar* bar = verticalScrollBar();
    const int line = std::max(1, fontMetrics().lineSpacing());
    for (int guard = 0; guard < 100; ++guard) {
        const QRect r = cursorRect(head);
        if (r.top() < 0 && bar->value() > bar->minimum()) {
            bar->setValue(bar->value() - std::max(1, -r.top() / line));
        } else if (r.bottom() > viewport()->height() && bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + std::max(1, (r.bottom() - viewport()->height()) / line));
        } else {
            break;
        }
    }
}

void ScoreTextBox::insertFromMimeData(const QMimeData* source) {
    if (pasteFilter_ && source->hasText()) {
        // An empty string is a replacement too: the pasted text is then dropped. Only a missing
        // value lets the original through.
        if (const std::optional<QString> instead = pasteFilter_(source->text())) {
            insertPlainText(*instead);
            return;
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace ui
