#pragma once
// The system's MIDI output service as this program sees it: a device count, a product name per
// device, a handle after a successful open, 0 for success and an error code otherwise, an error
// text per code, and messages delivered in call order. Device -1 is the built-in synthesizer
// (the role the system's mapper plays elsewhere); 0..N-1 are the ports the providers list.
#include <QString>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/midi/output_device.h"

namespace platform {

class MidiOutputService {
public:
    static MidiOutputService& instance();

    // Installs the devices. `mapper` may be null (then device -1 does not exist).
    void configure(std::shared_ptr<MidiOutputDevice> mapper,
                   std::vector<std::shared_ptr<MidiDeviceProvider>> providers);
    // Closes every open handle and forgets all devices.
    void reset();

    // Asks the providers afresh; later ids refer to this snapshot.
    int deviceCount();
    // MidiOk and the name, or MidiErrBadDeviceId.
    int productName(int deviceId, QString* name) const;
    int open(int deviceId, std::uint32_t* handle);
    // Sends a note-off for every note this handle turned on and never off, then closes it: an
    // external synthesizer would otherwise sound them forever.
    int close(std::uint32_t handle);
    int shortMessage(std::uint32_t handle, std::uint32_t packed);
    static QString errorText(int code);
    // Whether this handle is open on device -1, the built-in synthesizer.
    bool isMapperHandle(std::uint32_t handle) const;

    // The notes a handle has turned on and not off, by channel (none for a handle not open).
    using SoundingNotes = std::array<std::bitset<128>, 16>;
    SoundingNotes soundingNotes(std::uint32_t handle) const;
    // Sends a note-off for each of them, and lifts a held sustain pedal; returns how many notes.
    int releaseSoundingNotes(std::uint32_t handle);

    // Called, on the thread that sent, after a message, a release or a close changed which notes
    // a handle has sounding. It runs right after the device took the bytes, so it must only
    // schedule work (the windows queue a repaint), never send.
    using SoundingListener = std::function<void()>;
    int addSoundingListener(SoundingListener listener);
    void removeSoundingListener(int id);

    // How many bytes a message with this status byte has (0 for a data byte).
    static int messageLength(std::uint8_t status);

    // While one lives, the messages this thread sends are scheduled at `ns` (MidiStamp) rather
    // than sent at once: the score player's step, stamped with its deadline. Nests; the inner one
    // counts.
    class Scheduled {
    public:
        explicit Scheduled(std::int64_t ns);
        ~Scheduled();
        Scheduled(const Scheduled&) = delete;
        Scheduled& operator=(const Scheduled&) = delete;

    private:
        MidiStamp saved_;
    };
    // The stamp of a message this thread sends now.
    static MidiStamp stampNow();

private:
    std::shared_ptr<MidiOutputDevice> mapper_;
    std::vector<std::shared_ptr<MidiDeviceProvider>> providers_;
    std::vector<std::shared_ptr<MidiOutputDevice>> snapshot_;
    struct OpenDevice {
        std::shared_ptr<MidiOutputDevice> device;
        SoundingNotes sounding;
        std::bitset<16> sustained;  // channels whose sustain pedal is down
    };
    static bool track(SoundingNotes& sounding, const std::uint8_t* bytes);
    void soundingChanged() const;
    std::vector<std::pair<int, SoundingListener>> listeners_;
    int nextListener_ = 1;
    std::map<std::uint32_t, OpenDevice> open_;
    // Every call is whole: the MIDI input plays from a thread of its own, beside the windows.
    mutable std::recursive_mutex mutex_;
    std::uint32_t nextHandle_ = 0x4D00;
};

}  // namespace platform
