/*
 * Sends each request for a file through a replaceable chooser function, with Qt's dialogs as the
 * defaults. chooseOpenFile and OpenFileDialog share one chooser and saving has its own, so
 * replacing one changes what later callers get. An empty path from a chooser counts as a cancel.
 */
#include "platform/ui/file_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace platform {
namespace {

std::optional<QString> showDialog(const OpenFileRequest& r) {
    // Qt's own dialog: the same look on every desktop, and it honours the filter exactly.
    QFileDialog dialog(r.parent, r.title, r.folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(r.nameFilters);
    // The last file is pre-selected by bare name, which only makes sense inside the folder shown:
    // /a/b/c.gif is selected for /a/b and ignored for /a.
    if (!r.selected.isEmpty() && QFileInfo(r.selected).absolutePath() == QDir(r.folder).absolutePath()) {
        dialog.selectFile(QFileInfo(r.selected).fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> showSaveDialog(const SaveFileRequest& r) {
    QFileDialog dialog(r.parent, r.title, r.folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Unlike ExistingFile, this accepts a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(r.nameFilters);
    dialog.setDefaultSuffix(r.defaultSuffix);
    if (!r.suggestedName.isEmpty()) dialog.selectFile(r.suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

// Built on first use and returned by reference, so that the setter can replace the stored
// function.
SaveFileChooser& saveChooser() {
    static SaveFileChooser c = showSaveDialog;
    return c;
}

OpenFileChooser& chooser() {
    static OpenFileChooser c = showDialog;
    return c;
}

}  // namespace

void setOpenFileChooser(OpenFileChooser c) { chooser() = c ? std::move(c) : showDialog; }
void setSaveFileChooser(SaveFileChooser c) { saveChooser() = c ? std::move(c) : showSaveDialog; }

std::optional<QString> chooseSaveFile(const SaveFileRequest& request) {
    std::optional<QString> chosen = saveChooser()(request);
    // Folds an empty path into "nothing", so callers need only test for a value.
    if (chosen && chosen->isEmpty()) chosen.reset();
    return chosen;
}

std::optional<QString> chooseOpenFile(const OpenFileRequest& request) {
    std::optional<QString> chosen = chooser()(request);
    if (chosen && chosen->isEmpty()) chosen.reset();
    return chosen;
}

QStringList nameFiltersFrom(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    // Labels and patterns alternate. A last label without a pattern is dropped, and an empty
    // filter gives an empty list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        label.remove(trailingPatterns);  // the patterns are shown once, from the pattern part
        QString patterns = parts[i + 1];
        // Qt separates patterns by blanks: "*.jpg; *.bmp" becomes "*.jpg *.bmp" once simplified()
        // has merged the doubled blank.
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(label.trimmed(), patterns.simplified());
    }
    return filters;
}

bool OpenFileDialog::ShowOpen(QWidget* parent) {
    // The values follow the order of the fields in OpenFileRequest, so a change there must be made
    // here too.
    OpenFileRequest request{
        DialogTitle.isEmpty() ? QCoreApplication::translate("FileDialog", "打开") : DialogTitle,
        nameFiltersFrom(Filter), InitDir, FileName, parent};
    const std::optional<QString> chosen = chooser()(request);
    if (!chosen || chosen->isEmpty()) return false;
    FileName = *chosen;
    return true;
}

}  // namespace platform
