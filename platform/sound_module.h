#pragma once
// The sound stack as a module of its own (muyechan_sound.so): our PulseAudio, PipeWire and JACK
// streams, RtAudio's, and the MIDI ports and inputs through RtMidi and JACK. Those libraries and
// what they bring (alsa-lib, libdb, PulseAudio's common library with libsndfile and its codecs:
// some twenty) are loaded when a stream or a port is first opened, after the window is on
// screen, not by the dynamic linker before main(). The program calls the functions declared in
// audio_driver.h, input_backends.h, rtmidi_ports.h and jack_probe.h as ever; where the module is
// used (Linux), those are defined in sound_module.cpp and go through this table.
#include <RtMidi.h>

#include <memory>
#include <vector>

#include "platform/audio/audio_driver.h"
#include "platform/midi/input_service.h"
#include "platform/midi/output_device.h"

namespace platform {

struct SoundModule {
    int version;
    std::unique_ptr<AudioDriver> (*openPulse)(const AudioDriverConfig&, AudioRenderFunction, AudioLostFunction, void*,
                                              QString*);
    std::unique_ptr<AudioDriver> (*openPipeWire)(const AudioDriverConfig&, AudioRenderFunction, AudioLostFunction,
                                                 void*, QString*);
    std::unique_ptr<AudioDriver> (*openJack)(const AudioDriverConfig&, AudioRenderFunction, AudioLostFunction, void*,
                                             QString*);
    std::unique_ptr<AudioDriver> (*openRtAudio)(AudioBackend, const AudioDriverConfig&, AudioRenderFunction, void*,
                                                QString*);
    std::shared_ptr<MidiInputBackend> (*alsaMidiInput)();
    std::shared_ptr<MidiInputBackend> (*jackMidiInput)();
    std::vector<std::shared_ptr<MidiOutputDevice>> (*midiPorts)(RtMidi::Api);
    bool (*midiApiAvailable)(RtMidi::Api);
    bool (*jackServerAnswers)(const char* clientName);
    void (*keepJackQuiet)();
};

// Bumped whenever the table changes: a module of another build is refused.
inline constexpr int kSoundModuleVersion = 1;
using SoundModuleEntry = const SoundModule* (*)();
inline constexpr char kSoundModuleSymbol[] = "muyechan_sound_module";

}  // namespace platform
