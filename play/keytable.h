#pragma once
// The key table: which PC key plays which note, and the symbol that stands for it in score
// text. Everything that needs it — note sounding, the take writer, the score player, the
// keyboard map picture, the score-sheet window — reads this one table.
#include <QChar>
#include <QString>
#include <array>
#include <cstdint>

namespace play {

enum class Register : std::int8_t { Rest, Lowest, Low, Middle, High, Highest };

struct KeyEntry {
    char symbol;           // the character in score text
    std::int16_t keyCode;  // Windows virtual-key code of the key
    std::int16_t offset;   // semitones above the base pitch; 0 is the rest
    Register reg;
    std::int8_t degree;  // numbered notation 1–7; 0 for the rest
};

inline constexpr std::array<KeyEntry, 29> kKeyTable{{
    {'Q', 81, 0, Register::Rest, 0},     {'P', 80, 7, Register::Lowest, 5},
    {'[', 219, 9, Register::Lowest, 6},  {']', 221, 11, Register::Lowest, 7},
    {'E', 69, 12, Register::Low, 1},     {'R', 82, 14, Register::Low, 2},
    {'T', 84, 16, Register::Low, 3},     {'Y', 89, 17, Register::Low, 4},
    {'U', 85, 19, Register::Low, 5},     {'I', 73, 21, Register::Low, 6},
    {'O', 79, 23, Register::Low, 7},     {'S', 83, 24, Register::Middle, 1},
    {'D', 68, 26, Register::Middle, 2},  {'F', 70, 28, Register::Middle, 3},
    {'G', 71, 29, Register::Middle, 4},  {'H', 72, 31, Register::Middle, 5},
    {'J', 74, 33, Register::Middle, 6},  {'K', 75, 35, Register::Middle, 7},
    {'Z', 90, 36, Register::High, 1},    {'X', 88, 38, Register::High, 2},
    {'C', 67, 40, Register::High, 3},    {'V', 86, 41, Register::High, 4},
    {'B', 66, 43, Register::High, 5},    {'N', 78, 45, Register::High, 6},
    {'M', 77, 47, Register::High, 7},    {'L', 76, 48, Register::Highest, 1},
    {';', 186, 50, Register::Highest, 2}, {'\'', 222, 52, Register::Highest, 3},
    {'/', 191, 53, Register::Highest, 4},
}};

// The entry for a key code, or nullptr when the key plays nothing.
constexpr const KeyEntry* keyForCode(std::int16_t keyCode) {
    for (const auto& e : kKeyTable) {
        if (e.keyCode == keyCode) return &e;
    }
    return nullptr;
}

// The offsets the keys reach: the five registers, from the lowest key's to the highest's.
inline constexpr int kLowestOffset = 7, kHighestOffset = 53;

// Whether an offset lies on the major scale of the base pitch.
constexpr bool isOnScale(int offset) {
    constexpr bool onScale[12] = {true, false, true, false, true, true, false, true, false, true, false, true};
    return onScale[((offset % 12) + 12) % 12];
}

// The offset a note `offset` semitones above the base pitch is played at on the keys: moved by
// octaves into the five registers, then a semitone down when it is off the scale. Every result
// has a key (keyForOffset).
constexpr int playableOffset(int offset) {
    while (offset < kLowestOffset) offset += 12;
    while (offset > kHighestOffset) offset -= 12;
    return isOnScale(offset) ? offset : offset - 1;
}

// The entry for a note offset (not the rest), or nullptr when no key plays it.
constexpr const KeyEntry* keyForOffset(int offset) {
    for (const auto& e : kKeyTable) {
        if (e.offset == offset && e.offset != 0) return &e;
    }
    return nullptr;
}

// The symbol a key release writes into the take: letters, and the five punctuation keys.
QString takeSymbolFor(std::int16_t keyCode);

// The key code a score head stands for ("[" 219 … "A"–"Z" by character code), or -1 for a
// head that names no key (the player then repeats the previous key).
std::int16_t keyCodeForHead(QChar head);

// F1–F12 presets: the instrument list index each selects and the label on the keyboard map.
struct Preset {
    std::int16_t keyCode;
    std::int16_t instrument;
    const char* label;  // UTF-8
};

inline constexpr std::array<Preset, 12> kPresets{{
    {112, 2, QT_TRANSLATE_NOOP("KeyboardMap", "钢琴")},
    {113, 10, QT_TRANSLATE_NOOP("KeyboardMap", "八音")},
    {114, 14, QT_TRANSLATE_NOOP("KeyboardMap", "编钟")},
    {115, 18, QT_TRANSLATE_NOOP("KeyboardMap", "电子")},
    {116, 21, QT_TRANSLATE_NOOP("KeyboardMap", "手风")},
    {117, 22, QT_TRANSLATE_NOOP("KeyboardMap", "口琴")},
    {118, 29, QT_TRANSLATE_NOOP("KeyboardMap", "吉它")},
    {119, 40, QT_TRANSLATE_NOOP("KeyboardMap", "小提")},
    {120, 48, QT_TRANSLATE_NOOP("KeyboardMap", "弦乐")},
    {121, 65, QT_TRANSLATE_NOOP("KeyboardMap", "萨克")},
    {122, 75, QT_TRANSLATE_NOOP("KeyboardMap", "笛子")},
    {123, 99, QT_TRANSLATE_NOOP("KeyboardMap", "大气")},
}};

constexpr const Preset* presetForCode(std::int16_t keyCode) {
    for (const auto& p : kPresets) {
        if (p.keyCode == keyCode) return &p;
    }
    return nullptr;
}

}  // namespace play
