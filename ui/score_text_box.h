#pragma once
// The score display and edit window. Its text and positions count a line break as CR LF, the
// way score files store it, so positions in the score and in the box always agree.
#include <QPlainTextEdit>

namespace ui {

class ScoreTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ScoreTextBox(QWidget* parent);
    QString text() const;
    void setText(const QString& text);
    // Characters before the caret or the selection.
    int selStart() const;
    void select(int start, int length);

private:
    int toEditor(int position) const;
};

}  // namespace ui
