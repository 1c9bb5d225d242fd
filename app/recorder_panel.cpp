#include "app/recorder_panel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "app/form1.h"
#include "app/form1_layout.h"
#include "controls/animation.h"
#include "controls/recorder_control.h"
#include "midi/midiout.h"
#include "platform/midi/output_service.h"
#include "platform/ui/message_box.h"
#include "score/record_files.h"
#include "ui/file_list_box.h"
#include "ui/image_widget.h"
#include "ui/paths.h"

namespace app {

QString elapsedText(long ms) {
    const long minutes = ms / 60000;
    const long seconds = ms / 1000 - 60 * minutes;
    return QCoreApplication::translate("Form1", "当前：%1分%2秒").arg(minutes).arg(seconds);
}

QString saveProgressText(int percent) {
    return QCoreApplication::translate("Form1", "正在保存：%1%").arg(percent);
}

QString tipForBuiltinSynth() {
    const ui::Control* c = app::findForm1("yplz");
    return c && c->tip ? QCoreApplication::translate("Form1", c->tip) : QString();
}

QString tipForExternalDevice() {
    return QCoreApplication::translate(
        "Form1",
        "外接 MIDI 设备的声音不经过本程序，录音机只能录下麦克风（录音输入设备）收到的声音！");
}

}  // namespace app

namespace {

// Brings the recorder button's tip up to date just before it shows, so it always names what a
// recording would take from the device open at that moment.
class TipWatcher : public QObject {
public:
    explicit TipWatcher(RecorderPanel& panel) : panel_(panel) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ToolTip) panel_.updateSources();
        return false;
    }

private:
    RecorderPanel& panel_;
};

// Failures the user has to hear of. The rest follow from the program's own command order (a
// "Stop" with nothing open, the start-up "open" before the device type is set, a "play" after a
// refused open) and stay quiet, so one problem is told once.
bool worthTelling(controls::RecorderControl::Failure failure) {
    using F = controls::RecorderControl::Failure;
    switch (failure) {
        case F::Missing:
        case F::NotWav:
        case F::WorkingFolder:
        case F::Exists:
        case F::CannotWrite:
        case F::TakeInterrupted:
        case F::OutputGap:
            return true;
        default:
            return false;
    }
}

constexpr int kIconSize = 45;
constexpr int kPressedSize = 35;
constexpr int kPressOffset = 5;

}  // namespace

RecorderPanel::RecorderPanel(Form1& form) : f(form), tipWatcher_(std::make_unique<TipWatcher>(*this)) {
    f.yplz->installEventFilter(tipWatcher_.get());
    QObject::connect(f.MMC, &controls::RecorderControl::failed, f.MMC,
                     [](controls::RecorderControl::Failure failure, const QString& text) {
                         if (worthTelling(failure)) platform::showMessage(text);
                     });
    // A long recording takes a moment to save: the elapsed time gives way to the progress.
    QObject::connect(f.MMC, &controls::RecorderControl::saveProgress, f.Label8, [this](int percent) {
        if (!showingProgress_) savedLabel_ = f.Label8->text();
        showingProgress_ = true;
        f.Label8->setText(app::saveProgressText(percent));
    });
    QObject::connect(f.MMC, &controls::RecorderControl::saveFinished, f.Label8, [this] {
        if (showingProgress_) f.Label8->setText(savedLabel_);
        showingProgress_ = false;
    });
}

RecorderPanel::~RecorderPanel() {
    if (f.yplz) f.yplz->removeEventFilter(tipWatcher_.get());
}

bool RecorderPanel::performanceInside() const {
    // Whichever window chose the device: the port knows what it has open.
    return platform::MidiOutputService::instance().isMapperHandle(MidiOutHandle);
}

void RecorderPanel::updateSources() {
    const bool inside = performanceInside();
    f.MMC->setSources(inside ? controls::RecorderControl::Sources::ProgramAndCapture : controls::RecorderControl::Sources::CaptureOnly);
    f.yplz->setToolTip(inside ? app::tipForBuiltinSynth() : app::tipForExternalDevice());
}

void RecorderPanel::updateElapsed() { f.Label8->setText(app::elapsedText(f.MMC->Position())); }

void RecorderPanel::releaseIcon(std::int16_t index) {
    ui::ImageWidget* icon = f.Image1[index];
    icon->move(icon->x() - kPressOffset, icon->y() - kPressOffset);
    icon->resize(kIconSize, kIconSize);
    icon->setEnabled(true);
}

void RecorderPanel::pressIcon(std::int16_t index) {
    ui::ImageWidget* icon = f.Image1[index];
    icon->move(icon->x() + kPressOffset, icon->y() + kPressOffset);
    icon->resize(kPressedSize, kPressedSize);
    icon->setEnabled(false);
    f.st.PressedIcon = index;
}

void RecorderPanel::yplz_Click() {
    auto& s = f.st;
    if (!s.RecorderShown) {
        f.ShockwaveFlash1->setFrameNumber(3);
        f.yplz->setText(QCoreApplication::translate("Form1", "录音机关"));
        for (s.LoopIndex = 0; s.LoopIndex <= 4; ++s.LoopIndex) {
            f.Image1[s.LoopIndex]->setVisible(true);
            f.Image1[s.LoopIndex]->setEnabled(true);
        }
        f.Label8->setVisible(true);
        updateElapsed();
        updateSources();
    } else {
        for (s.LoopIndex = 0; s.LoopIndex <= 4; ++s.LoopIndex) f.Image1[s.LoopIndex]->setVisible(false);
        if (s.PressedIcon > 0) {
            // Drawn raised again; it stays disabled until the next opening enables every icon.
            ui::ImageWidget* icon = f.Image1[s.PressedIcon];
            icon->move(icon->x() - kPressOffset, icon->y() - kPressOffset);
            icon->resize(kIconSize, kIconSize);
        }
        s.PressedIcon = 0;
        f.ShockwaveFlash1->setFrameNumber(0);
        f.MMC->setCommand(QStringLiteral("Stop"));
        f.MMC->setCommand(QStringLiteral("Close"));
        f.yplz->setText(QCoreApplication::translate("Form1", "录音机开"));
        f.Label8->setVisible(false);
        f.File1->setVisible(false);
    }
    if (s.KeyboardMode) f.键盘->setFocus();
    s.RecorderShown = !s.RecorderShown;
}

void RecorderPanel::Image1_Click(std::int16_t index) {
    auto& s = f.st;
    releaseIcon(s.PressedIcon);
    f.MMC->Flag25 = false;
    switch (index) {
        case 1:  // 放音: list the recordings; a click on one plays it
            f.MMC->setCommand(QStringLiteral("Close"));
            f.File1->refresh();
            f.File1->setPath(ui::paths::audioFolder());
            f.File1->setVisible(true);
            f.File1->setPattern(QStringLiteral("*.wav"));
            s.AudioListMode = true;
            f.Image1[3]->setEnabled(false);
            f.Image1[4]->setEnabled(false);
            f.ShockwaveFlash1->setFrameNumber(0);
            break;
        case 2:  // 停止
            f.Image1[1]->setEnabled(true);
            f.Image1[3]->setEnabled(true);
            f.Image1[4]->setEnabled(true);
            f.MMC->setCommand(QStringLiteral("Stop"));
            f.Label8->setVisible(false);
            f.File1->setVisible(false);
            f.ShockwaveFlash1->setFrameNumber(0);
            break;
        case 3:  // 录音
            f.Image1[1]->setEnabled(false);
            f.Image1[4]->setEnabled(false);
            f.File1->setVisible(false);
            f.Label8->setVisible(true);
            f.ShockwaveFlash1->setFrameNumber(1);
            updateSources();  // the device may have changed since the recorder was opened
            f.MMC->FileName = QStringLiteral("Tmp.wav");
            f.MMC->setCommand(QStringLiteral("Open"));
            f.MMC->setCommand(QStringLiteral("Record"));
            break;
        case 4: {  // 保存
            if (f.MMC->Length() != 0) {
                const QString folder = ui::paths::audioFolder();
                f.File1->setPattern(QStringLiteral("*.wav"));
                QDir().mkpath(folder);  // a failure shows when the save itself fails
                f.File1->setPath(folder);
                f.File1->refresh();
                f.File1->setVisible(true);
                f.MMC->FileName = score::nextFreeName(folder, score::audioStem(), score::audioSuffix());
                f.MMC->setCommand(QStringLiteral("save"));
            } else {
                platform::showMessage(QCoreApplication::translate("Form1", "没有录音!"));
            }
            f.MMC->setCommand(QStringLiteral("Close"));
            f.File1->setVisible(false);
            f.ShockwaveFlash1->setFrameNumber(0);
            break;
        }
        default:  // the placeholder
            break;
    }
    if (index >= 0 && index <= 4) pressIcon(index);
}

void RecorderPanel::MMC_StatusUpdate() { updateElapsed(); }
