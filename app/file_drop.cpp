/*
 * Takes files dragged onto the window or the score box and opens them by kind. A drag is accepted
 * only if it holds nothing but local files; drop() then passes the URLs to open() once the drop
 * event is over. open() insists on a single regular file, refuses what the current state of the
 * window does not allow, and hands the path to an importer, the recorder or the sheet view.
 * install() has to run after Text3 is created, since it puts the filter on that box.
 */
#include "app/file_drop.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "app/file_commands.h"
#include "app/form1.h"
#include "app/recorder_panel.h"
#include "app/score_commands.h"
#include "app/score_files.h"
#include "app/sheet_opening.h"
#include "controls/recorder_control.h"
#include "controls/wav_file.h"
#include "platform/ui/message_box.h"
#include "score/jianpu.h"
#include "score/step_timer.h"
#include "ui/score_text_box.h"

namespace {

QString tr(const char* text) { return QCoreApplication::translate("FileDrop", text); }

enum class Kind { Midi, Text, Recording, Sheet, Unknown };

// Goes by the last suffix alone, in any case, without looking into the file: "a.b.MID" is Midi,
// and a name without a suffix is Unknown. Whether a .txt holds 简谱 or score text is settled later
// in importScoreText().
Kind kindOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mid") || suffix == QLatin1String("midi")) return Kind::Midi;
    if (suffix == QLatin1String("txt")) return Kind::Text;
    if (suffix == QLatin1String("wav")) return Kind::Recording;
    static const QStringList sheets{QStringLiteral("gif"), QStringLiteral("png"),
                                    QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("bmp"), QStringLiteral("webp"),
                                    QStringLiteral("svg"), QStringLiteral("pdf"),
                                    QStringLiteral("tif"), QStringLiteral("tiff")};
    return sheets.contains(suffix) ? Kind::Sheet : Kind::Unknown;
}

// Local files only: a link to the web or plain text is no file of ours.
bool holdsLocalFiles(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return false;
    const QList<QUrl> urls = mime->urls();
    // The test for an empty list is needed because all_of is true for one. A single web link among
    // local files refuses the whole drag.
    return !urls.isEmpty() &&
           std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

// Taken as a copy whatever the source proposed: a move would let the file manager delete it.
bool takeAsCopy(QDropEvent* e) {
    if (!holdsLocalFiles(e->mimeData()) || !(e->possibleActions() & Qt::CopyAction)) {
        e->ignore();
        return false;
    }
    // The action is set before accept(); acceptProposedAction() would put the source's own
    // proposal back.
    e->setDropAction(Qt::CopyAction);
    e->accept();
    return true;
}

// The score box would take a dropped file as text (its name): files go to the window instead.
class ScoreBoxFilter : public QObject {
  public:
    explicit ScoreBoxFilter(FileDrop& drop) : drop_(drop) {}
    // Returning true keeps the event from the text box. Drags without local files return false, so
    // dragging plain text into the score still works.
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // The enter and move events both derive from QDropEvent, so one cast serves the
                // two.
                auto* d = static_cast<QDropEvent*>(e);
                if (!holdsLocalFiles(d->mimeData())) return false;
                // The result is not needed: even a refused file drag must not reach the box.
                takeAsCopy(d);
                return true;
            }
            case QEvent::Drop: {
                auto* d = static_cast<QDropEvent*>(e);
                if (!holdsLocalFiles(d->mimeData())) return false;
                drop_.drop(d);
                return true;
            }
            default:
                return false;
        }
    }

  private:
    // FileDrop owns this filter, so the reference lives as long as the filter does.
    FileDrop& drop_;
};

}  // namespace

FileDrop::FileDrop(Form1& form)
    : f(form), scoreBoxFilter_(std::make_unique<ScoreBoxFilter>(*this)) {}

// The filter is taken off while it still exists; the member holding it is destroyed after this
// body has run.
FileDrop::~FileDrop() {
    if (f.Text3) f.Text3->viewport()->removeEventFilter(scoreBoxFilter_.get());
}

void FileDrop::install() {
    f.setAcceptDrops(true);
    // In a scrolling text widget drops arrive at the viewport, not at the widget around it, so the
    // filter has to sit there.
    f.Text3->viewport()->installEventFilter(scoreBoxFilter_.get());
}

void FileDrop::dragEnter(QDragEnterEvent* e) { takeAsCopy(e); }

void FileDrop::drop(QDropEvent* e) {
    if (!takeAsCopy(e)) return;
    // The URLs are copied because the mime data belongs to the drag and may be gone afterwards.
    // The zero timer lets the drop finish first, so a message box does not keep the source program
    // waiting. With f as context the call is dropped if the form is destroyed before it runs.
    QTimer::singleShot(0, &f, [this, urls = e->mimeData()->urls()] { open(urls); });
}

void FileDrop::open(const QList<QUrl>& urls) {
    if (urls.size() != 1) {
        platform::showMessage(tr("一次只能拖入一个文件。"));
        return;
    }
    const QString path = urls.first().toLocalFile();
    const QFileInfo info(path);
    // Tested from the particular to the general so that each case gets its own message; what is
    // left for isFile() are things such as pipes and devices.
    if (info.isDir()) {
        platform::showMessage(tr("“%1”是文件夹。请拖入一个文件。").arg(info.fileName()));
        return;
    }
    if (!info.exists()) {
        platform::showMessage(tr("找不到文件“%1”。").arg(path));
        return;
    }
    if (!info.isFile()) {
        platform::showMessage(tr("“%1”不是普通文件。").arg(info.fileName()));
        return;
    }
    // A running Timer3 stops only the two kinds that bring in a score; recordings and sheets go on
    // to their own checks.
    const Kind kind = kindOf(path);
    // The menus offer no import while a score is being played.
    if ((kind == Kind::Midi || kind == Kind::Text) && f.Timer3->isEnabled()) {
        platform::showMessage(
            tr("正在演奏乐谱，不能导入“%1”。请先暂停演奏。").arg(info.fileName()));
        return;
    }
    switch (kind) {
        case Kind::Midi:
            f.scoreFiles->importMidiFile(path);
            break;
        case Kind::Text:
            importScoreText(path);
            break;
        case Kind::Recording:
            playRecording(path);
            break;
        case Kind::Sheet:
            // 显示乐谱 is off during automatic and keyboard performance.
            if (!f.XSYP->isEnabled()) {
                platform::showMessage(
                    tr("现在不能显示乐谱“%1”：请先结束自动演奏或键盘演奏。").arg(info.fileName()));
                return;
            }
            f.sheet->openSheetFile(path);
            break;
        case Kind::Unknown:
            platform::showMessage(
                tr("不能打开“%1”。可以拖入的是 MIDI 文件（.mid）、简谱或乐谱文本（.txt）、"
                   "录音（.wav）、乐谱图片或 PDF。")
                    .arg(info.fileName()));
            break;
    }
}

// The content decides: 简谱 goes to its importer by path, other text is taken as a score. Each
// branch reads the file again by its own rules.
void FileDrop::importScoreText(const QString& path) {
    const score::JianpuText read = score::readJianpuText(path);
    if (!read.ok) {
        platform::showMessage(read.message);
        return;
    }
    if (score::looksLikeJianpu(read.text)) {
        f.scoreFiles->importJianpuFile(path);
        return;
    }
    // Score text, read as the record list reads a record; it is played in the key now chosen.
    const app::ScoreFileText score = app::readScoreFile(path);
    if (!score.ok) {
        platform::showMessage(score.message);
        return;
    }
    if (score.text.trimmed().isEmpty()) {
        platform::showMessage(tr("“%1”里没有乐谱。").arg(QFileInfo(path).fileName()));
        return;
    }
    // currentIndex() is -1 when nothing is selected; max() turns that into 0, the first key.
    f.scoreFiles->showImported(score.text, std::max(0, f.YD->currentIndex()), path);
}

void FileDrop::playRecording(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // The recorder's 放音 is off while it records.
    if (f.MMC->isRecording()) {
        platform::showMessage(tr("正在录音，不能播放“%1”。请先停止录音。").arg(name));
        return;
    }
    // Checked before the recorder is touched, so an unplayable file leaves the panel as it was.
    if (controls::checkWav(path).check != controls::WavCheck::Ok) {
        platform::showMessage(tr("“%1”不是能播放的 WAV 录音。").arg(name));
        return;
    }
    // The way a user gets there: the recorder opened, 放音, the recording chosen.
    if (!f.st.RecorderShown) f.recorder->yplz_Click();
    f.recorder->Image1_Click(1);
    f.commands->playRecording(path);
}
