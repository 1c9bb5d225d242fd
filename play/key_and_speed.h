#pragma once
// The key and speed lists both windows offer, and what an entry means to the instrument: the key
// chosen gives the MIDI note of offset 0, the speed the length of one tick.
#include <QtGlobal>
#include <array>
#include <cstdint>

namespace play {

inline constexpr std::array<const char*, 12> kKeyItems = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};
// The captions as the lists show them in Chinese; translated in the context "SpeedList".
inline constexpr std::array<const char*, 13> kSpeedItems = {
    QT_TRANSLATE_NOOP("SpeedList", "60 拍/分"), QT_TRANSLATE_NOOP("SpeedList", "65 拍/分"),
    QT_TRANSLATE_NOOP("SpeedList", "70 拍/分"), QT_TRANSLATE_NOOP("SpeedList", "75 拍/分"),
    QT_TRANSLATE_NOOP("SpeedList", "80 拍/分"), QT_TRANSLATE_NOOP("SpeedList", "85 拍/分"),
    QT_TRANSLATE_NOOP("SpeedList", "90 拍/分"), QT_TRANSLATE_NOOP("SpeedList", "95 拍/分"),
    QT_TRANSLATE_NOOP("SpeedList", "100拍/分"), QT_TRANSLATE_NOOP("SpeedList", "105拍/分"),
    QT_TRANSLATE_NOOP("SpeedList", "110拍/分"), QT_TRANSLATE_NOOP("SpeedList", "115拍/分"),
    QT_TRANSLATE_NOOP("SpeedList", "120拍/分")};
inline constexpr int kDefaultSpeedIndex = 6;  // "90 拍/分"

// MIDI note of offset 0 for the key list's index (index −1, nothing chosen, is taken as it is).
constexpr std::int16_t basePitchFor(int keyIndex) {
    return static_cast<std::int16_t>(36 + keyIndex);
}

// Milliseconds per tick for the speed list's index.
constexpr std::int16_t tickFor(int speedIndex) {
    return static_cast<std::int16_t>(125 - 6 * speedIndex);
}

}  // namespace play
