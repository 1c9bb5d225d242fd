#pragma once
// The score display and edit window. Its text and positions count a line break as CR LF, the
// way score files store it, so positions in the score and in the box always agree.
#include <QPlainTextEdit>
#include <functional>
#include <optional>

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
    // Marks `length` characters from `start` (counted as select() counts) with a coloured
    // background and scrolls them into view; the caret, the selection and the text stay as they
    // are. A length of 0 takes the mark away. The mark's box in the viewport, empty without one.
    void markPlaying(int start, int length);
    QRect playingMarkRect() const;

    // Looks at pasted (or dropped) text first: a text to insert instead, or nothing to paste it
    // as it is.
    using PasteFilter = std::function<std::optional<QString>(const QString& pasted)>;
    void setPasteFilter(PasteFilter filter) { pasteFilter_ = std::move(filter); }

protected:
    void insertFromMimeData(const QMimeData* source) override;

private:
    PasteFilter pasteFilter_;
    int toEditor(int position) const;
    void scrollIntoView(const QTextCursor& mark);
};

}  // namespace ui
