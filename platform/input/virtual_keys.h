#pragma once
// Key codes by the physical key, not by the character it types: the key left of P is 219
// whether it types "[" or "{" and whatever the keyboard layout, and its release reports the same
// code as its press. The handlers speak Windows virtual-key codes (S 83, [ 219, F1 112 …).
#include <cstdint>
#include <functional>

class QKeyEvent;
class QWidget;

namespace platform {

namespace vk {
inline constexpr std::int16_t Escape = 27;
inline constexpr std::int16_t Prior = 33;  // Page Up
inline constexpr std::int16_t Next = 34;   // Page Down
inline constexpr std::int16_t Add = 107;        // + on the number pad
inline constexpr std::int16_t Subtract = 109;   // - on the number pad
inline constexpr std::int16_t Plus = 187;       // the = + key
inline constexpr std::int16_t Minus = 189;      // the - _ key
}  // namespace vk

// The virtual-key code of the key behind this event, or 0 when it has none.
std::int16_t virtualKeyCode(const QKeyEvent* event);

// From an X11/Wayland keycode (evdev code + 8), or 0.
std::int16_t virtualKeyFromXkbKeycode(unsigned keycode);
// From Qt's key(), giving the plain and the shifted symbol of one key the same code, or 0.
std::int16_t virtualKeyFromQtKey(int key);

// Makes a control hand every key press and release (auto-repeats flagged) to `handler`: no
// input method (a Chinese input method in pinyin mode would swallow the letters), and Space or
// Enter do not click it. Tab still moves the focus.
using KeyHandler = std::function<void(std::int16_t code, bool pressed, bool autoRepeat)>;
void makeKeyReceiver(QWidget* control, KeyHandler handler);

}  // namespace platform
