#pragma once
// FluidSynth's own audio driver, which only the sound benchmark runs beside ours.
#include <fluidsynth.h>

#include <memory>

namespace testing {

struct FluidAudioDriverDeleter {
    void operator()(fluid_audio_driver_t* p) const { delete_fluid_audio_driver(p); }
};
using FluidAudioDriverPtr = std::unique_ptr<fluid_audio_driver_t, FluidAudioDriverDeleter>;

}  // namespace testing
