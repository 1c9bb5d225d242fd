#include "sheet/yupuct.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "app/artwork.h"
#include "app/layout.h"
#include "app/widgets/face_button.h"
#include "app/widgets/list_click.h"
#include "platform/ui/file_dialog.h"
#include "play/fscx.h"
#include "sheet/sheet_image.h"
#include "sheet/sheet_import.h"
#include "sheet/sheet_keyboard.h"
#include "sheet/sheet_layout.h"
#include "sheet/sheet_settings.h"

namespace {

using sheet_layout::Kind;

QColor rgb(std::int32_t c) { return QColor::fromRgb(static_cast<QRgb>(c)); }

void applyLook(QWidget* w, const sheet_layout::Control& c) {
    ui::applyLook(w, c.font, c.background, c.foreground, QRect(c.left, c.top, c.width, c.height));
}

}  // namespace

Yupuct::Yupuct(QWidget* parent)
    : SkinnedWindow(QStringLiteral("yupuct"), QStringLiteral("Form2"),
                    QSize(layout::px(sheet_layout::kClientWidth), layout::px(sheet_layout::kClientHeight)),
                    QColor::fromRgb(sheet_layout::kKeyColour), QStringLiteral(":/sheet_window.svg"),
                    QSize(sheet_layout::kSkinWidth, sheet_layout::kSkinHeight), parent) {

    buildControls();
    settings = std::make_unique<SheetSettings>(*this);
    import = std::make_unique<SheetImport>(*this);
    keyboard = std::make_unique<SheetKeyboard>(*this);
    wireEvents();
}

Yupuct::~Yupuct() = default;

void Yupuct::buildControls() {
    // Containers first; within each, bottom of the stack first so later widgets lie on top.
    const char* parents[] = {"yupuct", "Picture1", "Frame1"};
    const auto table = sheet_layout::yupuctControls();
    for (const char* parentName : parents) {
        QWidget* parentWidget = std::strcmp(parentName, "yupuct") == 0
                                    ? this
                                    : qobject_cast<QWidget*>(control(QString::fromUtf8(parentName)));
        for (auto it = table.rbegin(); it != table.rend(); ++it) {
            const sheet_layout::Control& c = *it;
            if (std::strcmp(c.parent, parentName) != 0) continue;
            const QString text = c.text ? QString::fromUtf8(c.text) : QString();
            QObject* made = nullptr;
            switch (c.kind) {
                case Kind::Button: {
                    auto* b = new FaceButton(text, rgb(c.background), parentWidget);
                    applyLook(b, c);
                    made = b;
                    break;
                }
                case Kind::Timer: {
                    // It has no handler: it is never started, whatever its interval.
                    auto* t = new QTimer(this);
                    t->setInterval(0);
                    made = t;
                    break;
                }
                case Kind::Picture: {
                    // The background at its own size from the top-left; what lies beyond the
                    // box is cut off, and so are the children.
                    auto* l = new QLabel(parentWidget);
                    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                    l->setPixmap(renderSvg(QString::fromUtf8(c.picture),
                                           QSize(sheet_layout::kBackgroundWidth,
                                                 sheet_layout::kBackgroundHeight),
                                           devicePixelRatioF()));
                    applyLook(l, c);
                    made = l;
                    break;
                }
                case Kind::Frame: {
                    auto* fr = new QFrame(parentWidget);
                    fr->setFrameStyle(QFrame::Box | QFrame::Sunken);
                    applyLook(fr, c);
                    fr->setAutoFillBackground(true);
                    made = fr;
                    break;
                }
                case Kind::Label: {
                    auto* l = new QLabel(text, parentWidget);
                    applyLook(l, c);
                    l->setAutoFillBackground(!c.transparent);
                    made = l;
                    break;
                }
                case Kind::ComboEditable:
                case Kind::DropList: {
                    auto* box = new QComboBox(parentWidget);
                    box->setEditable(c.kind == Kind::ComboEditable);
                    if (box->lineEdit()) box->setInsertPolicy(QComboBox::NoInsert);
                    applyLook(box, c);
                    made = box;
                    break;
                }
                case Kind::Image: {
                    auto* img = new SheetImage(parentWidget);
                    applyLook(img, c);
                    made = img;
                    break;
                }
                case Kind::OpenDialog:
                    made = new platform::OpenFileDialog(this);
                    break;
            }
            made->setObjectName(ui::controlName(c.name, c.index));
            if (auto* w = qobject_cast<QWidget*>(made)) w->setVisible(true);
        }
    }

    auto find = [this](const char* n) { return control(QString::fromUtf8(n)); };
    Picture1 = qobject_cast<QLabel*>(find("Picture1"));
    Frame1 = qobject_cast<QFrame*>(find("Frame1"));
    CommonDialog1 = qobject_cast<platform::OpenFileDialog*>(find("CommonDialog1"));
    Timer1 = qobject_cast<QTimer*>(find("Timer1"));
    Label1 = qobject_cast<QLabel*>(find("Label1"));
    Image1 = qobject_cast<SheetImage*>(find("Image1"));
    fhzjm = qobject_cast<QPushButton*>(find("fhzjm"));
    yzyy = qobject_cast<QPushButton*>(find("yzyy"));
    dryp = qobject_cast<QPushButton*>(find("dryp"));
    YD = qobject_cast<QComboBox*>(find("YD"));
    SD = qobject_cast<QComboBox*>(find("SD"));
    ComSounds = qobject_cast<QComboBox*>(find("ComSounds"));
    ComDevies = qobject_cast<QComboBox*>(find("ComDevies"));
    Label7 = qobject_cast<QLabel*>(find("Label7"));
    速度 = qobject_cast<QLabel*>(find("速度"));
    for (int i = 0; i < 2; ++i) Label4[i] = qobject_cast<QLabel*>(find(qPrintable(QStringLiteral("Label4(%1)").arg(i))));

    ui::fillKeyAndSpeedLists(YD, SD);
}

void Yupuct::wireEvents() {
    ui::bindListClick(ComDevies, [this] { settings->ComDevies_Click(); });
    ui::bindListClick(ComSounds, [this] { settings->ComSounds_Click(); });
    ui::bindListClick(YD, [this] { settings->YD_Click(); });
    ui::bindListClick(SD, [this] { settings->SD_Click(); });
    ui::bindListChange(YD, [this] { settings->YD_Change(); });
    ui::bindListChange(SD, [this] { settings->SD_Change(); });
    connect(dryp, &QPushButton::clicked, this, [this] { import->dryp_Click(); });
    connect(fhzjm, &QPushButton::clicked, this, [this] {
        if (returnToMain) returnToMain();
    });
    keyboard->install();
}

void Yupuct::FSCX() { play::FSCX(st); }

void Yupuct::closeEvent(QCloseEvent* e) {
    // Closed by the window manager: back to the main window, as the return button does; the
    // program would otherwise run on with no window.
    if (isVisible() && returnToMain) {
        e->ignore();
        returnToMain();
        return;
    }
    e->accept();
}

