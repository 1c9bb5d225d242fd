#pragma once
// Standard MIDI Files written byte by byte, for the import's tests: a track from (delta, bytes)
// pairs with its end-of-track, a file from its tracks, and the few events they use.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <algorithm>

inline QByteArray varLen(quint32 v) {
    QByteArray out;
    out.prepend(char(v & 0x7F));
    while (v >>= 7) out.prepend(char(0x80 | (v & 0x7F)));
    return out;
}
inline QByteArray be(quint32 v, int n) {
    QByteArray out;
    for (int i = n - 1; i >= 0; --i) out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}
// A track from (delta, bytes) pairs, with its end-of-track.
inline QByteArray track(const QList<QPair<int, QByteArray>>& events) {
    QByteArray body;
    for (const auto& [delta, bytes] : events) body += varLen(quint32(delta)) + bytes;
    body += varLen(0) + QByteArray("\xFF\x2F\x00", 3);
    return QByteArray("MTrk") + be(quint32(body.size()), 4) + body;
}
inline QByteArray smfFile(int format, int division, const QList<QByteArray>& tracks) {
    QByteArray out = QByteArray("MThd") + be(6, 4) + be(quint32(format), 2) + be(quint32(tracks.size()), 2) +
                     be(quint32(division), 2);
    for (const QByteArray& t : tracks) out += t;
    return out;
}
inline QByteArray bytes3(int a, int b, int c) {
    QByteArray out;
    out.append(char(a)).append(char(b)).append(char(c));
    return out;
}
inline QByteArray on(int ch, int note, int vel = 100) { return bytes3(0x90 | ch, note, vel); }
inline QByteArray off(int ch, int note) { return bytes3(0x80 | ch, note, 0); }
inline QByteArray program(int ch, int p) { return QByteArray(1, char(0xC0 | ch)) + char(p); }
// A track name event (the bytes as they are: UTF-8 here).
inline QByteArray trackName(const QByteArray& name) {
    return QByteArray("\xFF\x03", 2) + varLen(quint32(name.size())) + name;
}
// 500 000 µs a quarter note: with 480 pulses a quarter, a pulse is 1/960 s.
inline QByteArray tempo120() { return QByteArray("\xFF\x51\x03\x07\xA1\x20", 6); }

// A note in pulses from the start of its track.
struct PlacedNote {
    int at = 0;
    int length = 0;
    int pitch = 0;
};
// A track of notes on one channel, after its name and program (none when empty or negative).
inline QByteArray noteTrack(const QByteArray& name, int channel, int programNumber, const QList<PlacedNote>& notes) {
    struct Timed {
        int at;
        bool isOn;
        QByteArray bytes;
    };
    QList<Timed> timed;
    for (const PlacedNote& n : notes) {
        timed.append({n.at, true, on(channel, n.pitch)});
        timed.append({n.at + n.length, false, off(channel, n.pitch)});
    }
    // In time order; at the same moment a note ends before the next one starts.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Timed& a, const Timed& b) { return a.at != b.at ? a.at < b.at : (!a.isOn && b.isOn); });
    QList<QPair<int, QByteArray>> events;
    if (!name.isEmpty()) events.append({0, trackName(name)});
    if (programNumber >= 0) events.append({0, program(channel, programNumber)});
    int last = 0;
    for (const Timed& t : timed) {
        events.append({t.at - last, t.bytes});
        last = t.at;
    }
    return track(events);
}
