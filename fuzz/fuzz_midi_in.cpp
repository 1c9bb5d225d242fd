// What a MIDI keyboard can send: any bytes, from up to four sources at once, read into messages
// and played onto an output device, with sources leaving at any point. Checked: only complete
// channel messages on channel 1 reach the device, and once every source has left nothing sounds
// and no pedal is held.
// Input: byte 0 chooses how the rest is cut into deliveries; each delivery's first byte names its
// source (low two bits) and whether that source leaves afterwards (bit 7).
#include <QCoreApplication>
#include <bitset>
#include <cstdio>
#include <memory>

#include "fuzz_file.h"
#include "midi/midiin.h"
#include "midi/midiout.h"
#include "platform/midi/output_service.h"

namespace {

// Keeps what a synthesizer would have sounding.
class Listener : public platform::MidiOutputDevice {
public:
    QString productName() const override { return QStringLiteral("fuzz"); }
    int open() override { return platform::MidiOk; }
    void close() override {}
    int send(const std::uint8_t* b, std::size_t n) override {
        FUZZ_CHECK(n == std::size_t(platform::MidiOutputService::messageLength(b[0])));
        FUZZ_CHECK((b[0] & 0x0F) == 0);  // channel 1, whatever it came on
        for (std::size_t i = 1; i < n; ++i) FUZZ_CHECK(b[i] < 0x80);
        const int kind = b[0] & 0xF0;
        if (kind == 0x90 && b[2] > 0) sounding.set(b[1]);
        if (kind == 0x80 || (kind == 0x90 && b[2] == 0)) sounding.reset(b[1]);
        if (kind == 0xB0 && b[1] == 64) sustain = b[2] >= 64;
        if (kind == 0xB0 && b[1] == 67) soft = b[2] >= 64;
        if (kind == 0xE0) bent = b[1] != 0 || b[2] != 0x40;
        return platform::MidiOk;
    }
    std::bitset<128> sounding;
    bool sustain = false, soft = false, bent = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_midi_in";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size < 1) return 0;

    auto device = std::make_shared<Listener>();
    platform::MidiOutputService::instance().configure(device, {});
    if (!OpenMidiDevice(-1)) std::abort();
    midi::MidiInput input;
    platform::MidiInputParser parsers[4];
    int ids[4] = {1, 2, 3, 4};
    int nextId = 5;

    const std::size_t piece = 1 + data[0] % 16;
    for (std::size_t at = 1; at < size;) {
        const std::uint8_t head = data[at++];
        const int s = head & 3;
        const std::size_t n = std::min(piece, size - at);
        parsers[s].feed(data + at, n, [&](const platform::MidiChannelMessage& m) {
            input.handle(platform::MidiInputEvent{ids[s], m, 0});
        });
        at += n;
        if (head & 0x80) {  // the source leaves; a new one may come in its place
            input.release(ids[s]);
            parsers[s].reset();
            ids[s] = nextId++;
        }
    }
    for (int id : ids) input.release(id);
    FUZZ_CHECK(device->sounding.none());
    FUZZ_CHECK(!device->sustain && !device->soft && !device->bent);
    FUZZ_CHECK(platform::MidiOutputService::instance().soundingNotes(MidiOutHandle)[0].none());
    input.takeNotes();
    QCoreApplication::processEvents();
    CloseMidiDevice();
    platform::MidiOutputService::instance().reset();
    return 0;
}
