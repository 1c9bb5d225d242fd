#pragma once
// The real MIDI input back-ends: the ALSA sequencer through RtMidi, and JACK MIDI through a JACK
// client of our own (RtMidi's JACK input stamps a whole period's events with one time, and the
// frame each event was played at is what keeps a fast passage in time).
#include <memory>

#include "platform/midi/input_service.h"

namespace platform {

// ALSA sequencer ports. Devices are the ports of kernel clients (sound cards, USB keyboards);
// Midi Through and programs are sources only when chosen by name.
std::shared_ptr<MidiInputBackend> makeAlsaMidiInput();
// JACK MIDI output ports of other clients. Devices are the physical ports. The client
// "muyechan-in" is opened once a server is there and again after one has gone away.
std::shared_ptr<MidiInputBackend> makeJackMidiInput();

}  // namespace platform
