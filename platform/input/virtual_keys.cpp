#include "platform/input/virtual_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

namespace platform {

std::int16_t virtualKeyFromXkbKeycode(unsigned keycode) {
    // Keycodes of the standard PC keyboard, by position (evdev + 8).
    static constexpr std::int16_t table[] = {
        /*  0 */ 0,   0,   0,   0,   0,   0,   0,   0,   0,   27,
        /* 10 */ 49,  50,  51,  52,  53,  54,  55,  56,  57,  48,
        /* 20 */ 189, 187, 8,   9,   81,  87,  69,  82,  84,  89,
        /* 30 */ 85,  73,  79,  80,  219, 221, 13,  17,  65,  83,
        /* 40 */ 68,  70,  71,  72,  74,  75,  76,  186, 222, 192,
        /* 50 */ 16,  220, 90,  88,  67,  86,  66,  78,  77,  188,
        /* 60 */ 190, 191, 16,  106, 18,  32,  20,  112, 113, 114,
        /* 70 */ 115, 116, 117, 118, 119, 120, 121, 144, 145, 103,
        /* 80 */ 104, 105, 109, 100, 101, 102, 107, 97,  98,  99,
        /* 90 */ 96,  110, 0,   0,   226, 122, 123, 0,   0,   0,
        /*100 */ 0,   0,   0,   0,   13,  17,  111, 44,  18,  0,
        /*110 */ 36,  38,  33,  37,  39,  35,  40,  34,  45,  46,
    };
    return keycode < std::size(table) ? table[keycode] : 0;
}

std::int16_t virtualKeyFromQtKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::int16_t>(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::int16_t>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<std::int16_t>(112 + key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return 219;
        case Qt::Key_BracketRight: case Qt::Key_BraceRight: return 221;
        case Qt::Key_Semicolon: case Qt::Key_Colon: return 186;
        case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return 222;
        case Qt::Key_Slash: case Qt::Key_Question: return 191;
        case Qt::Key_Comma: case Qt::Key_Less: return 188;
        case Qt::Key_Period: case Qt::Key_Greater: return 190;
        case Qt::Key_Minus: case Qt::Key_Underscore: return 189;
        case Qt::Key_Equal: case Qt::Key_Plus: return 187;
        case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return 192;
        case Qt::Key_Backslash: case Qt::Key_Bar: return 220;
        case Qt::Key_Exclam: return 49;
        case Qt::Key_At: return 50;
        case Qt::Key_NumberSign: return 51;
        case Qt::Key_Dollar: return 52;
        case Qt::Key_Percent: return 53;
        case Qt::Key_AsciiCircum: return 54;
        case Qt::Key_Ampersand: return 55;
        case Qt::Key_Asterisk: return 56;
        case Qt::Key_ParenLeft: return 57;
        case Qt::Key_ParenRight: return 48;
        case Qt::Key_Space: return 32;
        case Qt::Key_Return: case Qt::Key_Enter: return 13;
        case Qt::Key_Escape: return 27;
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
        case Qt::Key_Shift: return 16;
        case Qt::Key_Control: return 17;
        case Qt::Key_Alt: return 18;
        case Qt::Key_CapsLock: return 20;
        case Qt::Key_PageUp: return 33;
        case Qt::Key_PageDown: return 34;
        case Qt::Key_End: return 35;
        case Qt::Key_Home: return 36;
        case Qt::Key_Left: return 37;
        case Qt::Key_Up: return 38;
        case Qt::Key_Right: return 39;
        case Qt::Key_Down: return 40;
        case Qt::Key_Insert: return 45;
        case Qt::Key_Delete: return 46;
        default: return 0;
    }
}

std::int16_t virtualKeyCode(const QKeyEvent* event) {
#ifdef Q_OS_WIN
    if (event->nativeVirtualKey() != 0) return static_cast<std::int16_t>(event->nativeVirtualKey());
#else
    static const bool xkbCodes = [] {
        const QString p = QGuiApplication::platformName();
        return p == QLatin1String("xcb") || p.startsWith(QLatin1String("wayland"));
    }();
    if (xkbCodes && event->nativeScanCode() != 0) {
        if (const std::int16_t code = virtualKeyFromXkbKeycode(event->nativeScanCode())) return code;
    }
#endif
    return virtualKeyFromQtKey(event->key());
}

namespace {
class KeyReceiver : public QObject {
public:
    KeyReceiver(QWidget* control, KeyHandler handler)
        : QObject(control), handler_(std::move(handler)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        // Tab still moves the focus on, as in any window.
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) return false;
        handler_(virtualKeyCode(ke), e->type() == QEvent::KeyPress, ke->isAutoRepeat());
        // Consumed: a push button would otherwise click on Space and Enter.
        return true;
    }

private:
    KeyHandler handler_;
};
}  // namespace

void makeKeyReceiver(QWidget* control, KeyHandler handler) {
    control->setAttribute(Qt::WA_InputMethodEnabled, false);
    control->setAttribute(Qt::WA_KeyCompression, false);
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new KeyReceiver(control, std::move(handler)));
}

}  // namespace platform
