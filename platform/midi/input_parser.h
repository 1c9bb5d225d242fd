#pragma once
// Reads a MIDI byte stream as a keyboard sends it and hands on complete channel messages. A
// source may give its bytes one at a time or many messages in one go; in either case:
// - running status: data bytes after a complete message repeat its status;
// - real-time bytes (F8–FF) may stand anywhere, even inside a message, and are passed over;
// - system exclusive of any length is passed over, with nothing kept, up to its F7 or the next
//   status byte;
// - system common messages (F1–F7) end running status and are passed over;
// - data bytes with no status before them are dropped.
// Nothing allocates and nothing waits, so it runs on a sound server's real-time thread.
#include <cstddef>
#include <cstdint>

namespace platform {

struct MidiChannelMessage {
    std::uint8_t bytes[3] = {0, 0, 0};
    std::uint8_t length = 0;  // 2 (program change, channel pressure) or 3
};

class MidiInputParser {
public:
    // Calls `deliver(const MidiChannelMessage&)` for each message the bytes complete.
    template <class Deliver>
    void feed(const std::uint8_t* data, std::size_t count, Deliver&& deliver) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t b = data[i];
            if (b >= 0xF8) continue;  // real time: clock, start, stop, active sensing, reset
            if (b >= 0xF0) {
                // System exclusive and system common: nothing here plays; running status ends.
                status_ = 0;
                have_ = 0;
                inSysex_ = (b == 0xF0);
                continue;
            }
            if (b >= 0x80) {
                status_ = b;
                have_ = 0;
                inSysex_ = false;
                continue;
            }
            if (inSysex_ || status_ == 0) continue;
            data_[have_++] = b;
            if (have_ < dataBytes(status_)) continue;
            MidiChannelMessage m;
            m.bytes[0] = status_;
            m.bytes[1] = data_[0];
            m.bytes[2] = have_ > 1 ? data_[1] : 0;
            m.length = static_cast<std::uint8_t>(1 + have_);
            have_ = 0;  // the status stays: running status
            deliver(m);
        }
    }
    void reset() {
        status_ = 0;
        have_ = 0;
        inSysex_ = false;
    }

    static constexpr int dataBytes(std::uint8_t status) {
        const int kind = status & 0xF0;
        return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    }

private:
    std::uint8_t status_ = 0;  // the running status, 0 for none
    std::uint8_t data_[2] = {0, 0};
    int have_ = 0;
    bool inSysex_ = false;
};

}  // namespace platform
