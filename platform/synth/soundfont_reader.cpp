/*
 * Gives FluidSynth's default loader a set of stdio callbacks. openFile creates the stream, which
 * FluidSynth then hands back as an opaque handle to the read, seek and tell callbacks until
 * closeFile ends it.
 */
#include "platform/synth/soundfont_reader.h"

#include <cstdio>

namespace platform {
namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

void* openFile(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    // The buffer must be set before the first read or seek on the stream. With a null pointer
    // stdio allocates it and frees it on closing.
    if (file) std::setvbuf(file, nullptr, _IOFBF, kBufferBytes);
    return file;
}

int readFile(void* buffer, fluid_long_long_t count, void* handle) {
    // A negative count would become a huge one in the unsigned cast below.
    if (count < 0) return FLUID_FAILED;
    const auto bytes = static_cast<std::size_t>(count);
    return std::fread(buffer, 1, bytes, static_cast<std::FILE*>(handle)) == bytes ? FLUID_OK : FLUID_FAILED;
}

// SoundFonts may be larger than 2 GB.
int seekFile(void* handle, fluid_long_long_t offset, int origin) {
#ifdef _WIN32
    const int failed = _fseeki64(static_cast<std::FILE*>(handle), offset, origin);
#else
    const int failed = fseeko(static_cast<std::FILE*>(handle), static_cast<off_t>(offset), origin);
#endif
    return failed == 0 ? FLUID_OK : FLUID_FAILED;
}

fluid_long_long_t tellFile(void* handle) {
#ifdef _WIN32
    const auto at = _ftelli64(static_cast<std::FILE*>(handle));
#else
    const auto at = ftello(static_cast<std::FILE*>(handle));
#endif
    return at < 0 ? FLUID_FAILED : static_cast<fluid_long_long_t>(at);
}

int closeFile(void* handle) { return std::fclose(static_cast<std::FILE*>(handle)) == 0 ? FLUID_OK : FLUID_FAILED; }

}  // namespace

void useBufferedSoundFontReader(fluid_settings_t* settings, fluid_synth_t* synth) {
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
    if (!loader) return;  // FluidSynth's own readers still work
    // The callbacks are set before the loader is handed over, as the synthesizer owns it
    // afterwards.
    fluid_sfloader_set_callbacks(loader, openFile, readFile, seekFile, tellFile, closeFile);
    fluid_synth_add_sfloader(synth, loader);
}

}  // namespace platform
