/*
 * Lists the files of one folder whose names match a pattern, and reports a picked entry by its
 * text. Setting the path or the pattern stores it and rereads the folder at once.
 */
#include "ui/file_list_box.h"

#include <QDir>

namespace ui {

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit fileClicked(item->text()); });
    // Enter arrives as an activation and not as a click, so both signals are passed on.
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit fileClicked(item->text()); });
}

void FileListBox::setPath(const QString& path) {
    path_ = path;
    refresh();
}

void FileListBox::setPattern(const QString& pattern) {
    pattern_ = pattern;
    refresh();
}

void FileListBox::refresh() {
    clear();
    if (path_.isEmpty()) return;
    // Windows wrote ".TXT" as readily as ".txt": match the pattern without regard to case.
    const QStringList names = QDir(path_).entryList(
        {pattern_}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    addItems(names);
}

QString FileListBox::fileName(int row) const {
    // A row outside the list has no item and gives an empty name.
    const QListWidgetItem* it = item(row);
    return it ? it->text() : QString();
}

}  // namespace ui
