#pragma once
// External MIDI output ports through RtMidi: ALSA sequencer ports and JACK MIDI inputs.
// A missing sequencer device or JACK server is not an error: its ports are simply not listed.
#include <RtMidi.h>

#include "platform/midi/output_device.h"

namespace platform {

class RtMidiPortProvider : public MidiDeviceProvider {
public:
    explicit RtMidiPortProvider(RtMidi::Api api) : api_(api) {}
    std::vector<std::shared_ptr<MidiOutputDevice>> devices() override;

    // Whether the API can be asked at all without starting or waiting for anything.
    static bool apiAvailable(RtMidi::Api api);

private:
    RtMidi::Api api_;
};

}  // namespace platform
