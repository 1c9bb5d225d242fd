/*
 * Turns the rows of a layout table into live widgets, timers and dialogs. buildControls() works
 * through a queue of containers, starting with the window: for each it makes the rows that name it
 * as parent, names them, and queues those that are containers themselves. make() picks the class
 * for a row, and applyLook() gives widgets their font, colours and geometry. Labels whose caption
 * was changed by translation are fitted last, when their neighbours are in place.
 */
#include "ui/control_factory.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/ui/file_dialog.h"
#include "score/step_timer.h"
#include "ui/artwork.h"
#include "ui/face_button.h"
#include "ui/file_list_box.h"
#include "ui/image_widget.h"
#include "ui/score_text_box.h"
#include "ui/skinned_window.h"

namespace ui {
namespace {

// Reads the value as 0xRRGGBB and makes it opaque: 0xFF8000 is red 255, green 128, blue 0.
QColor rgb(std::int32_t c) { return QColor::fromRgb(static_cast<QRgb>(c)); }

QString translated(const SkinnedWindow& window, const char* text) {
    // The window's object name is the translation context, so it must be set before the controls
    // are built.
    return QCoreApplication::translate(window.objectName().toUtf8().constData(), text);
}

// A translated caption may be longer than the Chinese one the layout was drawn for: it gets a
// smaller font rather than being cut off (never below 7 points, where it would stop being read).
// The room ends where a control beside it on the right begins, as the layouts overlap a label
// with the list it names.
void fitCaption(QLabel* label) {
    QFont f = label->font();
    QRect room = label->geometry();
    if (QWidget* parent = label->parentWidget()) {
        for (QObject* o : parent->children()) {
            auto* other = qobject_cast<QWidget*>(o);
            if (!other || other == label || qobject_cast<QLabel*>(other)) continue;
            const QRect g = other->geometry();
            // A neighbour counts when it shares more than half the label's height. With the label
            // at y 10 to 29 and a list at 15 to 39 the overlap is 14, and 28 > 20. If the label
            // spans x 10 to 109 and the list starts at 80, the room then ends at 77. Each cut
            // narrows the room for the next test, so the nearest neighbour decides.
            const int overlap = std::min(g.bottom(), room.bottom()) - std::max(g.top(), room.top());
            if (g.left() > room.left() && g.left() <= room.right() && 2 * overlap > room.height())
                room.setRight(g.left() - 3);
        }
    }
    // From 9 points it tries 9, 8.5, 8 and 7.5, and keeps 7.5 even if that is still too wide. A
    // font sized in pixels reports -1 here and is left as it is.
    for (qreal points = f.pointSizeF(); points > 7; points -= 0.5) {
        f.setPointSizeF(points);
        if (QFontMetrics(f).horizontalAdvance(label->text()) <= room.width()) break;
    }
    label->setFont(f);
}

// Returns the object without a name; buildControls() gives it one. Timers and the file dialog are
// owned by the window whatever container the row names, as they have no place on screen.
QObject* make(SkinnedWindow& window, const Control& c, QWidget* parent, const ControlHooks& hooks) {
    // Captions are written in Chinese and translated in the window's own context.
    const QString text = c.text ? translated(window, c.text) : QString();
    switch (c.kind) {
        case Kind::Button: {
            auto* b = new FaceButton(text, rgb(c.background), parent);
            applyLook(b, c);
            return b;
        }
        case Kind::Timer: {
            auto* t = new QTimer(&window);
            t->setInterval(c.timerInterval);
            // Qt's default coarse timer may be off by about 5 % of the interval.
            t->setTimerType(Qt::PreciseTimer);
            return t;
        }
        case Kind::StepTimer: {
            auto* t = new score::StepTimer(&window);
            t->setInterval(c.timerInterval);
            return t;
        }
        case Kind::TextBox: {
            auto* t = new ScoreTextBox(parent);
            applyLook(t, c);
            return t;
        }
        case Kind::FileList: {
            auto* f = new FileListBox(parent);
            applyLook(f, c);
            f->setPattern(QStringLiteral("*.txt"));
            return f;
        }
        case Kind::Picture: {
            if (!c.picture) {
                auto* w = new QWidget(parent);
                applyLook(w, c);
                // Without a colour of its own the widget is not filled, and what lies behind it
                // shows through.
                w->setAutoFillBackground(c.background >= 0);
                return w;
            }
            auto* l = new QLabel(parent);
            applyLook(l, c);
            l->setAutoFillBackground(c.background >= 0);
            const QString picture = QString::fromUtf8(c.picture);
            // Only a resource path is drawn here; with any other the label starts without a
            // pixmap.
            const bool resource = picture.startsWith(QLatin1Char(':'));
            if (c.pictureWidth > 0) {
                // At its own size from the top-left; what lies beyond the box is cut off.
                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                if (resource) {
                    l->setPixmap(renderSvg(picture, QSize(c.pictureWidth, c.pictureHeight),
                                           window.devicePixelRatioF()));
                }
            } else {
                l->setScaledContents(true);
                // Relies on applyLook() having set the geometry: before that, size() would be a
                // new label's default and the picture would be drawn at the wrong resolution.
                if (resource)
                    l->setPixmap(renderSvg(picture, l->size(), window.devicePixelRatioF()));
            }
            return l;
        }
        case Kind::Frame: {
            auto* fr = new QFrame(parent);
            fr->setFrameStyle(QFrame::Box | QFrame::Sunken);
            applyLook(fr, c);
            fr->setAutoFillBackground(true);
            return fr;
        }
        case Kind::Label: {
            auto* l = new QLabel(text, parent);
            applyLook(l, c);
            l->setAutoFillBackground(!c.transparent);
            if (c.centred) l->setAlignment(Qt::AlignCenter);
            return l;
        }
        case Kind::ComboEditable:
        case Kind::DropList: {
            auto* box = new QComboBox(parent);
            box->setEditable(c.kind == Kind::ComboEditable);
            // Only an editable box has a line edit. NoInsert keeps text confirmed with Enter from
            // being added to the list.
            if (box->lineEdit()) box->setInsertPolicy(QComboBox::NoInsert);
            applyLook(box, c);
            return box;
        }
        case Kind::Image: {
            auto* img = new ImageWidget(parent);
            applyLook(img, c);
            img->setPicture(QString::fromUtf8(c.picture));
            return img;
        }
        case Kind::OpenDialog:
            return new platform::OpenFileDialog(&window);
        case Kind::Custom: {
            // A table with Custom rows needs this hook, and it must return an object:
            // buildControls() uses the result at once, and the assertion is active only in debug
            // builds.
            QObject* made = hooks.makeCustom ? hooks.makeCustom(c, parent) : nullptr;
            Q_ASSERT_X(made, "ui::buildControls", c.name);
            // Comes after the hook, so the row's geometry and enabled state win over what the hook
            // set.
            if (auto* w = qobject_cast<QWidget*>(made)) applyLook(w, c);
            return made;
        }
    }
    return nullptr;
}

}  // namespace

QString controlName(const char* name, int index) {
    const QString n = QString::fromUtf8(name);
    return index < 0 ? n : QStringLiteral("%1(%2)").arg(n).arg(index);
}

// The index must match as well: the default -1 finds a plain control, not element 0 of an array.
// The pointer refers into the caller's table and lasts only as long as that does.
const Control* findControl(std::span<const Control> table, const char* name, int index) {
    for (const Control& c : table) {
        if (std::strcmp(c.name, name) == 0 && c.index == index) return &c;
    }
    return nullptr;
}

void applyLook(QWidget* w, const Control& c) {
    if (c.font.family) {
        QFont f(QString::fromUtf8(c.font.family));
        f.setPointSizeF(c.font.points);
        f.setBold(c.font.bold);
        w->setFont(f);
    }
    // Starts from the widget's current palette, so roles the row does not set keep their colours.
    QPalette pal = w->palette();
    // Any negative value means no colour; 0 is black and counts as one. Three roles are set
    // because Qt widgets differ in which they paint from: Base in text fields and lists, Button in
    // buttons, Window in plain areas.
    if (c.background >= 0) {
        const QColor colour = rgb(c.background);
        pal.setColor(QPalette::Window, colour);
        pal.setColor(QPalette::Base, colour);
        pal.setColor(QPalette::Button, colour);
    }
    if (c.foreground >= 0) {
        const QColor colour = rgb(c.foreground);
        pal.setColor(QPalette::WindowText, colour);
        pal.setColor(QPalette::Text, colour);
        pal.setColor(QPalette::ButtonText, colour);
    }
    w->setPalette(pal);
    w->setGeometry(toPixels(QRect(c.left, c.top, c.width, c.height)));
    w->setEnabled(c.enabled);
}

void buildControls(SkinnedWindow& window, std::span<const Control> table,
                   const ControlHooks& hooks) {
    std::vector<QLabel*> translatedLabels;
    // Containers are filled in the order they are made, the window first.
    std::deque<QString> containers{window.objectName()};
    while (!containers.empty()) {
        const QString parentName = containers.front();
        containers.pop_front();
        QWidget* parent = parentName == window.objectName()
                              ? &window
                              : qobject_cast<QWidget*>(window.control(parentName));
        // Backwards, because Qt puts a later sibling on top of an earlier one: the first row in
        // the table ends up uppermost in its container.
        for (auto it = table.rbegin(); it != table.rend(); ++it) {
            const Control& c = *it;
            if (QString::fromUtf8(c.parent) != parentName) continue;
            QObject* made = make(window, c, parent, hooks);
            const QString name = controlName(c.name, c.index);
            // Needed before the container's turn comes, as its parent widget is then looked up by
            // this name.
            made->setObjectName(name);
            if (auto* w = qobject_cast<QWidget*>(made)) {
                if (c.tip) w->setToolTip(translated(window, c.tip));
                // Set explicitly both ways: a child added to a window already on screen stays
                // hidden until shown, and one hidden here stays so when the window appears.
                w->setVisible(c.visible);
            }
            // Where there is no translation, the source text comes back unchanged and the label
            // keeps the font its row gave it.
            if (auto* l = qobject_cast<QLabel*>(made);
                l && c.text && l->text() != QString::fromUtf8(c.text))
                translatedLabels.push_back(l);
            // A container reaches the hook while still without the children its rows describe;
            // they follow when the queue gets to it.
            if (hooks.made) hooks.made(c);
            // Compared with the full name, so a child of an array element must give its parent as
            // "Name(1)", index included.
            const bool container = std::any_of(table.begin(), table.end(), [&](const Control& row) {
                return QString::fromUtf8(row.parent) == name;
            });
            if (container) containers.push_back(name);
        }
    }
    // Once everything stands where it will: a label's room depends on its neighbours.
    for (QLabel* l : translatedLabels) fitCaption(l);
}

}  // namespace ui
