#include "app/form1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "app/file_drop.h"
#include "app/form1_layout.h"
#include "app/help_exit.h"
#include "app/key_lights.h"
#include "app/keyboard_map.h"
#include "app/keyboard_performance.h"
#include "app/midi_keyboard.h"
#include "app/mouse_performance.h"
#include "app/practice_mode.h"
#include "app/recorder_panel.h"
#include "app/score_commands.h"
#include "app/score_files.h"
#include "app/score_following.h"
#include "app/score_player.h"
#include "app/sheet_opening.h"
#include "app/sound_settings.h"
#include "app/startup.h"
#include "controls/animation.h"
#include "controls/recorder_control.h"
#include "platform/resources.h"
#include "platform/thread_priority.h"
#include "play/fscx.h"
#include "score/step_timer.h"
#include "score/take_mirror.h"
#include "ui/artwork.h"
#include "ui/control_factory.h"
#include "ui/file_list_box.h"
#include "ui/image_widget.h"
#include "ui/key_widget.h"
#include "ui/list_click.h"
#include "ui/score_text_box.h"

namespace {
const QString kSkin = QStringLiteral(":/skin.svg");
constexpr QSize kSkinSize(1000, 400);
const QString kIcon = QStringLiteral(":/icon.svg");
constexpr QSize kIconSize(32, 32);
constexpr qreal kIconRatio = 2.0;
}  // namespace

QString Form1::keyboardMapName(qreal dpr) { return QStringLiteral("keyboard map @%1").arg(dpr); }

void Form1::prepareArtwork(qreal dpr) {
    ui::prepareSkin(kSkin, kSkinSize, dpr);
    ui::prepareSvgImage(kIcon, kIconSize, kIconRatio);
    // Not part of the face: drawn with the time the face leaves over.
    ui::prepareImage(keyboardMapName(dpr), [dpr] {
        platform::lowerThisThreadPriority();
        return app::keyboardMapImage(dpr);
    });
}

Form1::Form1(QWidget* parent) : Form1(FaceOnly{}, parent) { buildInside(); }

Form1::Form1(FaceOnly, QWidget* parent)
    : ui::SkinnedWindow(QStringLiteral("Form1"),
                        QCoreApplication::translate("Form1", "木叶蝉电子琴"),
                        QSize(ui::px(app::kForm1ClientWidth), ui::px(app::kForm1ClientHeight)),
                        QColor::fromRgb(app::kForm1KeyColour), kSkin, kSkinSize, parent) {
    platform::ensureResources();
    endProgram = &Form1::quitProgram;
    // The keys are part of the face: the instrument is never seen without them.
    makeKeys();
}

void Form1::buildInside() {
    // Not needed for the first frame: the desktop takes the icon from the desktop entry until then.
    setWindowIcon(QIcon(ui::renderSvg(kIcon, kIconSize, kIconRatio)));
    buildControls();
    startup = std::make_unique<Startup>(*this);
    mouse = std::make_unique<MousePerformance>(*this);
    helpExit = std::make_unique<HelpExit>(*this);
    settings = std::make_unique<SoundSettings>(*this);
    keyboard = std::make_unique<KeyboardPerformance>(*this);
    player = std::make_unique<ScorePlayer>(*this);
    commands = std::make_unique<ScoreCommands>(*this);
    scoreFiles = std::make_unique<ScoreFiles>(*this);
    recorder = std::make_unique<RecorderPanel>(*this);
    sheet = std::make_unique<SheetOpening>(*this);
    lights = std::make_unique<KeyLights>(*this);
    following = std::make_unique<ScoreFollowing>(*this);
    midiKeyboard = std::make_unique<MidiKeyboard>(*this);
    fileDrop = std::make_unique<FileDrop>(*this);
    practice = std::make_unique<PracticeMode>(*this);
    wireEvents();
    // Under a face already on screen the controls are shown as the window's first show shows
    // them: all but those the layout hides.
    if (isVisible()) {
        for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isWindow() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
        }
    }
}

Form1::~Form1() = default;

QRegion Form1::faceOutline() const {
    QRegion outline = skinOutline();
    for (const ui::KeyWidget* key : Picture1) outline += key->geometry();
    return outline;
}

void Form1::makeKeys() {
    for (int i = 0; i < app::kKeyCount; ++i) {
        auto* key = new ui::KeyWidget(i, app::isBlackKey(i), this);
        key->setObjectName(QStringLiteral("Picture1(%1)").arg(i));
        key->setGeometry(ui::toPixels(app::keyRectTwips(i)));
        Picture1[i] = key;
    }
    raiseKeys();
}

void Form1::raiseKeys() {
    // Every black key above every white key.
    for (const bool black : {false, true}) {
        for (ui::KeyWidget* key : Picture1) {
            if (key->isBlack() == black) key->raise();
        }
    }
}

void Form1::buildControls() {
    ui::ControlHooks hooks;
    hooks.makeCustom = [this](const ui::Control& c, QWidget* parent) -> QObject* {
        if (std::strcmp(c.name, "MMC") == 0) return new controls::RecorderControl(this);
        return new controls::AnimationWidget(parent);  // ShockwaveFlash1
    };
    // The keys (made with the face) lie between the tick timer and the label above the score
    // window.
    hooks.made = [this](const ui::Control& c) {
        if (std::strcmp(c.name, "Label2") == 0) raiseKeys();
    };
    ui::buildControls(*this, app::form1Controls(), hooks);

    auto find = [this](const char* n) { return control(QString::fromUtf8(n)); };
    Command4 = qobject_cast<QPushButton*>(find("Command4"));
    Command3 = qobject_cast<QPushButton*>(find("Command3"));
    Timer3 = qobject_cast<score::StepTimer*>(find("Timer3"));
    Text3 = qobject_cast<ui::ScoreTextBox*>(find("Text3"));
    File1 = qobject_cast<ui::FileListBox*>(find("File1"));
    谱 = qobject_cast<QLabel*>(find("谱"));
    Picture3 = qobject_cast<QWidget*>(find("Picture3"));
    Picture2 = qobject_cast<QWidget*>(find("Picture2"));
    Timer1 = qobject_cast<QTimer*>(find("Timer1"));
    Label2 = qobject_cast<QLabel*>(find("Label2"));
    Label1 = qobject_cast<QLabel*>(find("Label1"));
    Label9 = qobject_cast<QLabel*>(find("Label9"));
    ShockwaveFlash1 = qobject_cast<controls::AnimationWidget*>(find("ShockwaveFlash1"));
    Picture4 = qobject_cast<QWidget*>(find("Picture4"));
    Command1 = qobject_cast<QPushButton*>(find("Command1"));
    帮助 = qobject_cast<QPushButton*>(find("帮助"));
    SD = qobject_cast<QComboBox*>(find("SD"));
    YD = qobject_cast<QComboBox*>(find("YD"));
    MMC = qobject_cast<controls::RecorderControl*>(find("MMC"));
    yplz = qobject_cast<QPushButton*>(find("yplz"));
    XSYP = qobject_cast<QPushButton*>(find("XSYP"));
    Command2 = qobject_cast<QPushButton*>(find("Command2"));
    键盘 = qobject_cast<QPushButton*>(find("键盘"));
    ComDevies = qobject_cast<QComboBox*>(find("ComDevies"));
    ComSounds = qobject_cast<QComboBox*>(find("ComSounds"));
    Label7 = qobject_cast<QLabel*>(find("Label7"));
    Label6 = qobject_cast<QLabel*>(find("Label6"));
    Label8 = qobject_cast<QLabel*>(find("Label8"));
    for (int i = 0; i < 2; ++i)
        Label4[i] = qobject_cast<QLabel*>(find(qPrintable(QStringLiteral("Label4(%1)").arg(i))));
    for (int i = 0; i < 5; ++i)
        Image1[i] =
            qobject_cast<ui::ImageWidget*>(find(qPrintable(QStringLiteral("Image1(%1)").arg(i))));

    // Hidden until keyboard performance shows it (keyboardMap()); kept now if its worker is done,
    // before the pictures nobody took are freed, and not waited for if not.
    if (auto map = ui::takePreparedImageIfReady(keyboardMapName(devicePixelRatioF()))) {
        keyboardMap_ = std::move(*map);
    }
    ui::fillKeyAndSpeedLists(YD, SD);
}

const QImage& Form1::keyboardMap() {
    if (keyboardMap_.isNull()) {
        const qreal dpr = devicePixelRatioF();
        auto map = ui::takePreparedImageIfReady(keyboardMapName(dpr));
        keyboardMap_ = map ? std::move(*map) : app::keyboardMapImage(dpr);
    }
    return keyboardMap_;
}

void Form1::wireEvents() {
    practice->install();  // first: a command that changes the mode ends a practice before it runs
    connect(Command1, &QPushButton::clicked, this, [this] { helpExit->Command1_Click(); });
    connect(帮助, &QPushButton::clicked, this, [this] { helpExit->帮助_Click(); });
    ui::bindListClick(ComDevies, [this] { settings->ComDevies_Click(); });
    ui::bindListClick(ComSounds, [this] { settings->ComSounds_Click(); });
    ui::bindListClick(YD, [this] { settings->YD_Click(); });
    ui::bindListClick(SD, [this] { settings->SD_Click(); });
    ui::bindListChange(YD, [this] { settings->YD_Change(); });
    ui::bindListChange(SD, [this] { settings->SD_Change(); });
    mouse->install();
    keyboard->install();
    lights->install();
    connect(Timer3, &score::StepTimer::timeout, this, [this] { player->Timer3_Timer(); });
    connect(Command2, &QPushButton::clicked, this, [this] { commands->Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { commands->Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { commands->Command4_Click(); });
    connect(File1, &ui::FileListBox::fileClicked, this,
            [this](const QString& name) { commands->File1_Click(name); });
    connect(yplz, &QPushButton::clicked, this, [this] { recorder->yplz_Click(); });
    for (int i = 0; i < 5; ++i) {
        connect(Image1[i], &ui::ImageWidget::clicked, this,
                [this, i] { recorder->Image1_Click(static_cast<std::int16_t>(i)); });
    }
    connect(MMC, &controls::RecorderControl::StatusUpdate, this,
            [this] { recorder->MMC_StatusUpdate(); });
    connect(XSYP, &QPushButton::clicked, this, [this] { sheet->XSYP_Click(); });
    following->install();  // after the stop and pause buttons' handlers
    scoreFiles->install();
    midiKeyboard->install();
    fileDrop->install();
}

bool Form1::load() { return startup->Form_Load(); }

void Form1::FSCX() { play::FSCX(st); }

void Form1::YSCX() { player->YSCX(); }

void Form1::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Shown by the program (first show, or back from the score-sheet window), not un-minimised.
    // A face has nothing to activate yet: showLoaded() does it once the window has loaded.
    if (e->spontaneous() || !startup) return;
    startup->Form_Activate();
}

void Form1::showLoaded() {
    if (isVisible()) {
        startup->Form_Activate();  // shown as a face before
    } else {
        show();
    }
}

void Form1::quitProgram() { QCoreApplication::exit(0); }

void Form1::shutDown() {
    if (closing_) return;
    closing_ = true;
    startup->Form_Unload();
}

void Form1::closeEvent(QCloseEvent* e) {
    // Only the face is up: there is nothing to end yet, and start-up goes on.
    if (!startup) {
        e->ignore();
        return;
    }
    shutDown();
    e->accept();
}

void Form1::dragEnterEvent(QDragEnterEvent* e) {
    if (fileDrop) fileDrop->dragEnter(e);
}

void Form1::dropEvent(QDropEvent* e) {
    if (fileDrop) fileDrop->drop(e);
}
