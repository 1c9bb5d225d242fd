#include "app/form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "app/artwork.h"
#include "app/form1_pictures.h"
#include "app/help_exit.h"
#include "app/layout.h"
#include "app/mouse_performance.h"
#include "app/startup.h"
#include "app/widgets/face_button.h"
#include "app/widgets/file_list_box.h"
#include "app/widgets/image_widget.h"
#include "app/widgets/key_widget.h"
#include "app/widgets/list_click.h"
#include "app/widgets/score_text_box.h"
#include "controls/animation.h"
#include "controls/recorder_control.h"
#include "platform/resources.h"
#include "play/fscx.h"
#include "play/keyboard_performance.h"
#include "recorder/recorder_panel.h"
#include "score/player.h"
#include "score/score_commands.h"
#include "score/step_timer.h"
#include "sheet/sheet_opening.h"
#include "play/sound_settings.h"

namespace {

QColor rgb(std::int32_t c) { return QColor::fromRgb(static_cast<QRgb>(c)); }

void applyLook(QWidget* w, const layout::Control& c) {
    ui::applyLook(w, c.font, c.background, c.foreground, QRect(c.left, c.top, c.width, c.height));
    if (c.tip) w->setToolTip(QString::fromUtf8(c.tip));
    w->setEnabled(c.enabled);
}

}  // namespace

Form1::Form1(QWidget* parent)
    : SkinnedWindow(QStringLiteral("Form1"), QStringLiteral("木叶蝉电子琴"),
                    QSize(layout::px(layout::kForm1ClientWidth), layout::px(layout::kForm1ClientHeight)),
                    QColor::fromRgb(layout::kForm1KeyColour), QStringLiteral(":/skin.svg"),
                    QSize(1000, 400), parent) {
    platform::ensureResources();
    setWindowIcon(pictures::windowIcon());
    endProgram = [] { QCoreApplication::quit(); };

    buildControls();
    startup = std::make_unique<Startup>(*this);
    mouse = std::make_unique<MousePerformance>(*this);
    helpExit = std::make_unique<HelpExit>(*this);
    settings = std::make_unique<SoundSettings>(*this);
    keyboard = std::make_unique<KeyboardPerformance>(*this);
    player = std::make_unique<ScorePlayer>(*this);
    commands = std::make_unique<ScoreCommands>(*this);
    recorder = std::make_unique<RecorderPanel>(*this);
    sheet = std::make_unique<SheetOpening>(*this);
    wireEvents();
}

Form1::~Form1() = default;

void Form1::buildControls() {
    // Containers first; within each, bottom of the stack first so later widgets lie on top.
    const char* parents[] = {"Form1", "Picture3", "Picture2", "Picture4"};
    const auto table = layout::form1Controls();
    for (const char* parentName : parents) {
        QWidget* parentWidget = std::strcmp(parentName, "Form1") == 0
                                    ? this
                                    : qobject_cast<QWidget*>(control(QString::fromUtf8(parentName)));
        for (auto it = table.rbegin(); it != table.rend(); ++it) {
            const layout::Control& c = *it;
            if (std::strcmp(c.parent, parentName) != 0) continue;
            const QString name = ui::controlName(c.name, c.index);
            const QString text = c.text ? QString::fromUtf8(c.text) : QString();
            QObject* made = nullptr;
            switch (c.kind) {
                case layout::Kind::Button: {
                    auto* b = new FaceButton(text, rgb(c.background), parentWidget);
                    applyLook(b, c);
                    made = b;
                    break;
                }
                case layout::Kind::Timer: {
                    // The play timer keeps its steps on an absolute schedule.
                    if (std::strcmp(c.name, "Timer3") == 0) {
                        auto* t = new score::StepTimer(this);
                        t->setInterval(c.timerInterval);
                        made = t;
                    } else {
                        auto* t = new QTimer(this);
                        t->setInterval(c.timerInterval);
                        t->setTimerType(Qt::PreciseTimer);
                        made = t;
                    }
                    break;
                }
                case layout::Kind::TextBox: {
                    auto* t = new ScoreTextBox(parentWidget);
                    applyLook(t, c);
                    made = t;
                    break;
                }
                case layout::Kind::FileList: {
                    auto* f = new FileListBox(parentWidget);
                    applyLook(f, c);
                    f->setPattern(QStringLiteral("*.txt"));
                    made = f;
                    break;
                }
                case layout::Kind::Picture: {
                    QWidget* w;
                    if (c.picture) {
                        auto* l = new QLabel(parentWidget);
                        l->setScaledContents(true);
                        w = l;
                    } else {
                        w = new QWidget(parentWidget);
                    }
                    applyLook(w, c);
                    w->setAutoFillBackground(c.background >= 0);
                    made = w;
                    break;
                }
                case layout::Kind::Label: {
                    auto* l = new QLabel(text, parentWidget);
                    applyLook(l, c);
                    l->setAutoFillBackground(!c.transparent);
                    if (c.centred) l->setAlignment(Qt::AlignCenter);
                    made = l;
                    break;
                }
                case layout::Kind::ComboEditable:
                case layout::Kind::DropList: {
                    auto* box = new QComboBox(parentWidget);
                    box->setEditable(c.kind == layout::Kind::ComboEditable);
                    if (box->lineEdit()) box->setInsertPolicy(QComboBox::NoInsert);
                    applyLook(box, c);
                    made = box;
                    break;
                }
                case layout::Kind::Recorder:
                    made = pictures::makeRecorderControl(this);
                    break;
                case layout::Kind::Animation: {
                    QWidget* w = pictures::makeAnimation(parentWidget);
                    applyLook(w, c);
                    made = w;
                    break;
                }
                case layout::Kind::Image: {
                    auto* img = new ImageWidget(parentWidget);
                    applyLook(img, c);
                    img->setPicture(QString::fromUtf8(c.picture));
                    made = img;
                    break;
                }
            }
            made->setObjectName(name);
            if (auto* w = qobject_cast<QWidget*>(made)) w->setVisible(c.visible);
            // The keys lie between the tick timer and the label above the score window.
            if (std::strcmp(c.name, "Label2") == 0) {
                for (int pass = 0; pass < 2; ++pass) {
                    for (int i = 0; i < layout::kKeyCount; ++i) {
                        const bool black = layout::isBlackKey(i);
                        if (black != (pass == 1)) continue;  // every black key above every white
                        auto* key = new KeyWidget(i, black, this);
                        key->setObjectName(QStringLiteral("Picture1(%1)").arg(i));
                        key->setGeometry(layout::toPixels(layout::keyRectTwips(i)));
                        Picture1[i] = key;
                    }
                }
            }
        }
    }

    auto find = [this](const char* n) { return control(QString::fromUtf8(n)); };
    Command4 = qobject_cast<QPushButton*>(find("Command4"));
    Command3 = qobject_cast<QPushButton*>(find("Command3"));
    Timer3 = qobject_cast<score::StepTimer*>(find("Timer3"));
    Text3 = qobject_cast<ScoreTextBox*>(find("Text3"));
    File1 = qobject_cast<FileListBox*>(find("File1"));
    谱 = qobject_cast<QLabel*>(find("谱"));
    Picture3 = qobject_cast<QWidget*>(find("Picture3"));
    Picture2 = qobject_cast<QWidget*>(find("Picture2"));
    Timer1 = qobject_cast<QTimer*>(find("Timer1"));
    Label2 = qobject_cast<QLabel*>(find("Label2"));
    Label1 = qobject_cast<QLabel*>(find("Label1"));
    Label9 = qobject_cast<QLabel*>(find("Label9"));
    ShockwaveFlash1 = qobject_cast<AnimationWidget*>(find("ShockwaveFlash1"));
    Picture4 = qobject_cast<QWidget*>(find("Picture4"));
    Command1 = qobject_cast<QPushButton*>(find("Command1"));
    帮助 = qobject_cast<QPushButton*>(find("帮助"));
    SD = qobject_cast<QComboBox*>(find("SD"));
    YD = qobject_cast<QComboBox*>(find("YD"));
    MMC = qobject_cast<RecorderControl*>(find("MMC"));
    yplz = qobject_cast<QPushButton*>(find("yplz"));
    XSYP = qobject_cast<QPushButton*>(find("XSYP"));
    Command2 = qobject_cast<QPushButton*>(find("Command2"));
    键盘 = qobject_cast<QPushButton*>(find("键盘"));
    ComDevies = qobject_cast<QComboBox*>(find("ComDevies"));
    ComSounds = qobject_cast<QComboBox*>(find("ComSounds"));
    Label7 = qobject_cast<QLabel*>(find("Label7"));
    Label6 = qobject_cast<QLabel*>(find("Label6"));
    Label8 = qobject_cast<QLabel*>(find("Label8"));
    for (int i = 0; i < 2; ++i) Label4[i] = qobject_cast<QLabel*>(find(qPrintable(QStringLiteral("Label4(%1)").arg(i))));
    for (int i = 0; i < 5; ++i) Image1[i] = qobject_cast<ImageWidget*>(find(qPrintable(QStringLiteral("Image1(%1)").arg(i))));

    谱->setPixmap(pictures::keyboardMap(devicePixelRatioF()));
    static_cast<QLabel*>(Picture4)->setPixmap(
        renderSvg(QStringLiteral(":/cassette.svg"), Picture4->size(), devicePixelRatioF()));
    ui::fillKeyAndSpeedLists(YD, SD);
}

void Form1::wireEvents() {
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
    connect(Timer3, &score::StepTimer::timeout, this, [this] { player->Timer3_Timer(); });
    connect(Command2, &QPushButton::clicked, this, [this] { commands->Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { commands->Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { commands->Command4_Click(); });
    connect(File1, &FileListBox::fileClicked, this,
            [this](const QString& name) { commands->File1_Click(name); });
    connect(yplz, &QPushButton::clicked, this, [this] { recorder->yplz_Click(); });
    for (int i = 0; i < 5; ++i) {
        connect(Image1[i], &ImageWidget::clicked, this,
                [this, i] { recorder->Image1_Click(static_cast<std::int16_t>(i)); });
    }
    connect(MMC, &RecorderControl::StatusUpdate, this, [this] { recorder->MMC_StatusUpdate(); });
    connect(XSYP, &QPushButton::clicked, this, [this] { sheet->XSYP_Click(); });
}

bool Form1::load() { return startup->Form_Load(); }

void Form1::FSCX() { play::FSCX(st); }

void Form1::YSCX() { player->YSCX(); }

void Form1::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Shown by the program (first show, or back from the score-sheet window), not un-minimised.
    if (!e->spontaneous()) startup->Form_Activate();
}

void Form1::closeEvent(QCloseEvent* e) {
    if (!closing_) {
        closing_ = true;
        startup->Form_Unload();
    }
    e->accept();
}
