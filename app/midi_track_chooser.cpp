/*
 * Asks for a track through a replaceable function, by default a modal table, and can play a
 * track's opening meanwhile. preview() turns the notes into a time-ordered list of on and off
 * steps, sendDue() sends those whose time has come, and stopPreview() releases what still sounds.
 * sounding_ outlives the step list, so notes can be let go after the list is cleared. Table rows
 * and tracks_ share one index, so the two have to stay in the same order.
 */
#include "app/midi_track_chooser.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "midi/midiout.h"

namespace app {

namespace {

// Channel 2: the instrument list's channel 1 keeps its program while a track is heard.
constexpr int kPreviewChannel = 1;
constexpr int kPreviewVelocity = 90;
constexpr int kPreviewTickMs = 5;

// The dialog is closed but still alive after exec(), so its selection can be read. Cancelling and
// having no melodic row selected both give nothing.
std::optional<int> showDialog(const MidiTrackRequest& request) {
    MidiTrackDialog dialog(request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedTrack() == 0) return std::nullopt;
    return dialog.selectedTrack();
}

MidiTrackChooser& chooser() {
    static MidiTrackChooser c = showDialog;
    return c;
}

// Drums are tested first, so a drum track's program is not looked at. A negative program means
// none was given; one past the end of the list, or with a blank name, is shown by its number.
QString instrumentText(const score::MidiTrackInfo& t, const QStringList& names) {
    if (t.drums) return QCoreApplication::translate("MidiTrackDialog", "打击乐");
    if (t.program < 0) return QCoreApplication::translate("MidiTrackDialog", "（未指定）");
    if (t.program < names.size() && !names[t.program].trimmed().isEmpty()) return names[t.program].trimmed();
    return QCoreApplication::translate("MidiTrackDialog", "音色 %1").arg(t.program);
}

// Rounded before it is split, so 59.6 seconds reads 1:00 and not 0:60; 125.6 gives 2:06, and a
// negative length 0:00.
QString lengthText(double seconds) {
    const int s = int(std::lround(std::max(0.0, seconds)));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void setMidiTrackChooser(MidiTrackChooser c) { chooser() = c ? std::move(c) : showDialog; }

std::optional<int> chooseMidiTrack(const MidiTrackRequest& request) { return chooser()(request); }

// Pitches outside 0 to 127 take the nearest end: 0 is C-1 and 127 is G9, as 127 % 12 = 7 and 127 /
// 12 - 1 = 9.
QString noteName(int pitch) {
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const int p = std::clamp(pitch, 0, 127);
    return QLatin1String(names[p % 12]) + QString::number(p / 12 - 1);
}

MidiTrackDialog::MidiTrackDialog(const MidiTrackRequest& request) : QDialog(request.parent) {
    setWindowTitle(QCoreApplication::translate("MidiTrackDialog", "选择音轨"));
    for (const score::MidiTrackInfo& t : request.tracks) {
        // Leaving tracks out here makes row and track number differ, so code that has a row reads
        // the number from tracks_.
        if (t.notes > 0) tracks_.push_back(t);
    }
    const int melodic = int(std::count_if(tracks_.begin(), tracks_.end(), [](const auto& t) { return t.melodic(); }));

    auto* layout = new QVBoxLayout(this);
    auto* question = new QLabel(QCoreApplication::translate("MidiTrackDialog", "“%1”有 %2 个旋律音轨。选择要导入的音轨（已选中最像旋律的一个）：")
                                    .arg(request.fileName)
                                    .arg(melodic),
                                this);
    question->setWordWrap(true);
    layout->addWidget(question);

    table = new QTableWidget(int(tracks_.size()), 6, this);
    table->setHorizontalHeaderLabels({QCoreApplication::translate("MidiTrackDialog", "音轨"), QCoreApplication::translate("MidiTrackDialog", "名称"), QCoreApplication::translate("MidiTrackDialog", "乐器"), QCoreApplication::translate("MidiTrackDialog", "音符"), QCoreApplication::translate("MidiTrackDialog", "音域"), QCoreApplication::translate("MidiTrackDialog", "长度")});
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    int preselectedRow = -1;
    for (int row = 0; row < int(tracks_.size()); ++row) {
        const score::MidiTrackInfo& t = tracks_[std::size_t(row)];
        const QStringList cells{QString::number(t.number),
                                t.name.isEmpty() ? QStringLiteral("—") : t.name,
                                instrumentText(t, request.instruments),
                                QString::number(t.notes),
                                t.lowest == t.highest ? noteName(t.lowest)
                                                      : noteName(t.lowest) + QStringLiteral("–") + noteName(t.highest),
                                lengthText(t.seconds())};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column == 0 || column == 3 || column == 5) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // A drum track is listed but cannot be chosen: the import reads no drums.
            if (!t.melodic()) item->setFlags(Qt::NoItemFlags);
            table->setItem(row, column, item);
        }
        // A preselected number that is missing, without notes or a drum track leaves no row
        // selected, and 导入 starts disabled.
        if (t.number == request.preselected && t.melodic()) preselectedRow = row;
    }
    layout->addWidget(table);

    auto* buttons = new QDialogButtonBox(this);
    previewButton = buttons->addButton(QCoreApplication::translate("MidiTrackDialog", "试听"), QDialogButtonBox::ActionRole);
    okButton = buttons->addButton(QCoreApplication::translate("MidiTrackDialog", "导入"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QCoreApplication::translate("MidiTrackDialog", "取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // Without an open device there is nothing to hear it on.
    previewButton->setEnabled(MidiOutHandle != 0);
    connect(previewButton, &QPushButton::clicked, this, [this] { preview(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(table, &QTableWidget::itemDoubleClicked, this, [this] {
        if (selectedTrack() > 0) accept();
    });
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] {
        okButton->setEnabled(selectedTrack() > 0);
        // Going down the list while listening: the new track is heard.
        if (previewing()) preview();
    });

    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kPreviewTickMs);
    connect(timer_, &QTimer::timeout, this, [this] { sendDue(); });

    if (preselectedRow >= 0) table->selectRow(preselectedRow);
    // Set by hand as well, because no selection signal comes when nothing was preselected.
    okButton->setEnabled(selectedTrack() > 0);
    okButton->setDefault(true);
    table->setFocus();
    // Room for 24 pixels a track, up to 480 in all: with a height hint of 200, five tracks give
    // 360, while fifteen would need 600 and get 480.
    resize(std::max(560, sizeHint().width()), std::min(480, sizeHint().height() + 40 + 24 * int(tracks_.size())));
}

MidiTrackDialog::~MidiTrackDialog() { stopPreview(); }

int MidiTrackDialog::selectedTrack() const {
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    if (selected.isEmpty()) return 0;
    const score::MidiTrackInfo& t = tracks_[std::size_t(selected.first()->row())];
    return t.melodic() ? t.number : 0;
}

void MidiTrackDialog::preview() {
    stopPreview();
    const int track = selectedTrack();
    // The device can have closed since the button was enabled, so it is asked for again.
    if (track == 0 || MidiOutHandle == 0) return;
    const auto it = std::find_if(tracks_.begin(), tracks_.end(), [track](const auto& t) { return t.number == track; });
    if (it == tracks_.end()) return;
    ProgramChange(kPreviewChannel, 0, std::int16_t(std::max(0, it->program)));
    for (const score::TrackNote& n : it->opening) {
        steps_.push_back({n.on, true, n.pitch});
        steps_.push_back({std::max(n.on, n.off), false, n.pitch});
    }
    // In time order; at the same moment a note ends before the next one starts.
    std::stable_sort(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) {
        // With pitch 60 ending and starting anew at 0.5 s, the other order would start the second
        // note and cut it off at once.
        return a.seconds != b.seconds ? a.seconds < b.seconds : (!a.on && b.on);
    });
    next_ = 0;
    clock_.start();
    // Sends the notes at time zero without waiting for the first tick. If that uses up the list,
    // sendDue() empties it and the timer is not started.
    sendDue();
    if (next_ < steps_.size()) timer_->start();
}

void MidiTrackDialog::sendDue() {
    const double now = double(clock_.nsecsElapsed()) / 1e9;
    // A late tick catches up: at 12 ms the steps for 3, 8 and 12 ms all go out in order, so the
    // timing rests on clock_ and not on the tick length.
    for (; next_ < steps_.size() && steps_[next_].seconds <= now; ++next_) {
        const Step& s = steps_[next_];
        const auto pitch = std::size_t(s.pitch);
        if (s.on) {
            NoteOn(kPreviewChannel, std::int16_t(s.pitch), kPreviewVelocity);
            ++sounding_[pitch];
        } else if (sounding_[pitch] > 0) {
            NoteOff(kPreviewChannel, std::int16_t(s.pitch));
            --sounding_[pitch];
        }
    }
    if (next_ >= steps_.size()) {
        timer_->stop();
        // An empty list is what makes previewing() false. sounding_ is left alone here, so
        // stopPreview() can still release what it counts.
        steps_.clear();
        next_ = 0;
    }
}

void MidiTrackDialog::stopPreview() {
    if (timer_) timer_->stop();
    steps_.clear();
    next_ = 0;
    // A device closed meanwhile took its notes with it (closing releases them).
    if (MidiOutHandle == 0) sounding_.fill(0);
    for (std::size_t pitch = 0; pitch < sounding_.size(); ++pitch) {
        // One NoteOff per counted NoteOn, so a pitch started twice by overlapping notes gets two.
        for (; sounding_[pitch] > 0; --sounding_[pitch]) NoteOff(kPreviewChannel, std::int16_t(pitch));
    }
}

bool MidiTrackDialog::previewing() const { return !steps_.empty(); }

// accept(), reject() and closing the window all end here, so the preview stops before the dialog
// is hidden; the destructor covers a dialog that was not finished this way.
void MidiTrackDialog::done(int result) {
    stopPreview();
    QDialog::done(result);
}

}  // namespace app
