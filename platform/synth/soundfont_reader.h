#pragma once
// How FluidSynth reads SoundFont files: through stdio with a large buffer. Its own reader goes
// through stdio's 4 KB one, and the index of a General MIDI SoundFont is read a few bytes at a
// time with a seek between records, which makes thousands of system calls.
#include <fluidsynth.h>

namespace platform {

// Puts the buffered reader ahead of the synthesizer's own ones; the synthesizer owns it from
// then on. The same reader serves the samples read later, as presets are chosen.
void useBufferedSoundFontReader(fluid_settings_t* settings, fluid_synth_t* synth);

}  // namespace platform
