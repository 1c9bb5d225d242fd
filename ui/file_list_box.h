#pragma once
// A list of the files in one folder that match a pattern, sorted by name. The list is read
// afresh only on refresh(), as a user of a file list expects.
#include <QListWidget>

namespace ui {

class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent);
    QString path() const { return path_; }
    void setPath(const QString& path);
    QString pattern() const { return pattern_; }
    void setPattern(const QString& pattern);
    void refresh();
    int listCount() const { return count(); }
    QString fileName(int row) const;

signals:
    // A click (or Enter) on an entry.
    void fileClicked(const QString& fileName);

private:
    QString path_;
    QString pattern_ = QStringLiteral("*.*");
};

}  // namespace ui
