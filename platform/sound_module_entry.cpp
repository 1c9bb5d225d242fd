// The sound module's one exported symbol (the module is built with hidden visibility, so its own
// calls never go back into the program's forwarders of the same names).
#include "platform/jack_probe.h"
#include "platform/midi/input_backends.h"
#include "platform/midi/rtmidi_ports.h"
#include "platform/sound_module.h"

namespace {

std::vector<std::shared_ptr<platform::MidiOutputDevice>> midiPorts(RtMidi::Api api) {
    return platform::RtMidiPortProvider(api).devices();
}

const platform::SoundModule kModule{
    platform::kSoundModuleVersion,
    &platform::openPulseDriver,
    &platform::openPipeWireDriver,
    &platform::openJackDriver,
    &platform::openRtAudioDriver,
    &platform::makeAlsaMidiInput,
    &platform::makeJackMidiInput,
    &midiPorts,
    &platform::RtMidiPortProvider::apiAvailable,
    &platform::jackServerAnswers,
    &platform::keepJackQuiet,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::SoundModule* muyechan_sound_module() {
    return &kModule;
}
