#pragma once
// Owning handles for FluidSynth's C objects. A synth must go before the settings it was made
// from, and an audio driver before its synth: declare them in that order (settings first).
#include <fluidsynth.h>

#include <memory>

namespace platform {

struct FluidSettingsDeleter {
    void operator()(fluid_settings_t* p) const { delete_fluid_settings(p); }
};
struct FluidSynthDeleter {
    void operator()(fluid_synth_t* p) const { delete_fluid_synth(p); }
};

using FluidSettingsPtr = std::unique_ptr<fluid_settings_t, FluidSettingsDeleter>;
using FluidSynthPtr = std::unique_ptr<fluid_synth_t, FluidSynthDeleter>;

// Sends FluidSynth's messages of every level to the muyechan.synth logging category (errors as
// warnings, the rest as debug lines) instead of the terminal; lines logged on the audio thread
// go through the real-time relay. Call before creating any FluidSynth object; idempotent.
void routeFluidLogToQt();

}  // namespace platform
