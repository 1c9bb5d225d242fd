// FluidSynth is loaded the first time the program calls it, not when the program starts.
//
// The library and what it needs (SDL2 and its X and Wayland libraries, libinstpatch, GObject,
// readline, libsamplerate and others: some twenty libraries the program uses nowhere else) took
// the dynamic linker a few milliseconds before main() and made every symbol lookup after it
// longer, while the window waited. The first call comes from the thread that opens the built-in
// synthesizer, off the window's way (platform/midi/background_open.h).
//
// Every FluidSynth function the program calls is defined here with FluidSynth's own signature and
// goes through a table filled, all at once, when the library is loaded: the audio thread calls
// fluid_synth_process and fluid_synth_write_float through it and so never looks a symbol up
// itself (that takes the loader's lock). Programs that link FluidSynth themselves (the
// benchmarks) get the same library: dlopen hands back the one already loaded.
#if defined(MUYECHAN_FLUIDSYNTH_SONAME)
#include <fluidsynth.h>

#include "platform/lazy_library.h"

// The functions called, with their parameters and the arguments passed on.
#define MUYECHAN_FLUID_FUNCTIONS(X)                                                                       \
    X(fluid_settings_t*, new_fluid_settings, (void), ())                                                  \
    X(void, delete_fluid_settings, (fluid_settings_t * s), (s))                                           \
    X(int, fluid_settings_setint, (fluid_settings_t * s, const char* name, int v), (s, name, v))          \
    X(int, fluid_settings_setnum, (fluid_settings_t * s, const char* name, double v), (s, name, v))       \
    X(fluid_synth_t*, new_fluid_synth, (fluid_settings_t * s), (s))                                       \
    X(void, delete_fluid_synth, (fluid_synth_t * y), (y))                                                 \
    X(int, fluid_is_soundfont, (const char* file), (file))                                                \
    X(fluid_log_function_t, fluid_set_log_function, (int level, fluid_log_function_t f, void* d),         \
      (level, f, d))                                                                                      \
    X(int, fluid_synth_sfload, (fluid_synth_t * y, const char* file, int reset), (y, file, reset))        \
    X(int, fluid_synth_all_sounds_off, (fluid_synth_t * y, int chan), (y, chan))                          \
    X(int, fluid_synth_cc, (fluid_synth_t * y, int chan, int ctrl, int v), (y, chan, ctrl, v))            \
    X(int, fluid_synth_channel_pressure, (fluid_synth_t * y, int chan, int v), (y, chan, v))              \
    X(int, fluid_synth_key_pressure, (fluid_synth_t * y, int chan, int key, int v), (y, chan, key, v))    \
    X(int, fluid_synth_pitch_bend, (fluid_synth_t * y, int chan, int v), (y, chan, v))                    \
    X(int, fluid_synth_noteon, (fluid_synth_t * y, int chan, int key, int vel), (y, chan, key, vel))      \
    X(int, fluid_synth_noteoff, (fluid_synth_t * y, int chan, int key), (y, chan, key))                   \
    X(int, fluid_synth_program_change, (fluid_synth_t * y, int chan, int program), (y, chan, program))    \
    X(int, fluid_synth_program_select, (fluid_synth_t * y, int chan, int font, int bank, int preset),     \
      (y, chan, font, bank, preset))                                                                      \
    X(int, fluid_synth_pin_preset, (fluid_synth_t * y, int font, int bank, int preset),                   \
      (y, font, bank, preset))                                                                            \
    X(int, fluid_synth_unpin_preset, (fluid_synth_t * y, int font, int bank, int preset),                 \
      (y, font, bank, preset))                                                                            \
    X(int, fluid_synth_system_reset, (fluid_synth_t * y), (y))                                            \
    X(int, fluid_synth_reverb_on, (fluid_synth_t * y, int group, int on), (y, group, on))                 \
    X(int, fluid_synth_chorus_on, (fluid_synth_t * y, int group, int on), (y, group, on))                 \
    X(void, fluid_synth_set_gain, (fluid_synth_t * y, float gain), (y, gain))                             \
    X(void, fluid_synth_set_sample_rate, (fluid_synth_t * y, float rate), (y, rate))                      \
    X(int, fluid_synth_get_active_voice_count, (fluid_synth_t * y), (y))                                  \
    X(int, fluid_synth_process, (fluid_synth_t * y, int len, int nfx, float* fx[], int nout, float* out[]), \
      (y, len, nfx, fx, nout, out))                                                                       \
    X(int, fluid_synth_write_float,                                                                       \
      (fluid_synth_t * y, int len, void* l, int loff, int linc, void* r, int roff, int rinc),             \
      (y, len, l, loff, linc, r, roff, rinc))

// fluid_synth_set_sample_rate is deprecated, and still the one call that changes the rate of a
// synthesizer already made.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

MUYECHAN_LAZY_LIBRARY(MUYECHAN_FLUIDSYNTH_SONAME, MUYECHAN_FLUID_FUNCTIONS)

#pragma GCC diagnostic pop
#endif  // MUYECHAN_FLUIDSYNTH_SONAME
