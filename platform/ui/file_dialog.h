#pragma once
// The open-file dialog as a control of a window: set Filter ("描述|模式" pairs, patterns separated
// by ";"), InitDir and DialogTitle, call ShowOpen(). A cancel is not an error: FileName keeps the
// file chosen last, so the window can fall back on it. Tests install a chooser that answers at
// once instead of showing the dialog.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace platform {

struct OpenFileRequest {
    QString title;
    QStringList nameFilters;  // in Qt's form: "GIF图像 (*.gif)"
    QString folder;
    QString selected;  // the file chosen last, pre-selected when it lies in the folder
    QWidget* parent = nullptr;
};

// Returns the chosen file, or nothing when the user cancelled.
using OpenFileChooser = std::function<std::optional<QString>(const OpenFileRequest&)>;
// Replaces the dialog; an empty function puts the real one back.
void setOpenFileChooser(OpenFileChooser chooser);

// The save-file dialog: Qt's own, which asks before it replaces a file that exists.
struct SaveFileRequest {
    QString title;
    QStringList nameFilters;
    QString folder;
    QString suggestedName;  // the file name offered
    QString defaultSuffix;  // added when the user types a name without one
    QWidget* parent = nullptr;
};
using SaveFileChooser = std::function<std::optional<QString>(const SaveFileRequest&)>;
void setSaveFileChooser(SaveFileChooser chooser);
// The file to write (its replacement already agreed to), or nothing when the user cancelled.
std::optional<QString> chooseSaveFile(const SaveFileRequest& request);
// The open-file dialog for one file, through the same chooser as OpenFileDialog.
std::optional<QString> chooseOpenFile(const OpenFileRequest& request);

// "GIF图像(*.gif)|*.gif|所有文件|*.*" → {"GIF图像 (*.gif)", "所有文件 (*.*)"}.
QStringList nameFiltersFrom(const QString& pipeFilter);

class OpenFileDialog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString Filter;
    QString InitDir;
    QString DialogTitle;
    QString FileName;  // full path of the file chosen last; empty before the first choice

    // Shows the dialog over `parent` and waits. True when a file was chosen (now in FileName).
    bool ShowOpen(QWidget* parent);
};

}  // namespace platform
