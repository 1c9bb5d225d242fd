// libsndfile is loaded the first time the program reads or writes an audio file (the recorder,
// a score rendered to a file), not when it starts: it and its codecs (FLAC, Vorbis, Opus, Ogg,
// MPEG audio, LAME: seven libraries the program needs nowhere else) are off the window's way.
// See platform/lazy_library.h.
#if defined(MUYECHAN_SNDFILE_SONAME)
#include <sndfile.h>

#include "platform/lazy_library.h"

#define MUYECHAN_SNDFILE_FUNCTIONS(X)                                                                   \
    X(SNDFILE*, sf_open, (const char* path, int mode, SF_INFO* info), (path, mode, info))               \
    X(SNDFILE*, sf_open_fd, (int fd, int mode, SF_INFO* info, int closeFd), (fd, mode, info, closeFd))  \
    X(int, sf_close, (SNDFILE * f), (f))                                                                \
    X(int, sf_error, (SNDFILE * f), (f))                                                                \
    X(const char*, sf_strerror, (SNDFILE * f), (f))                                                     \
    X(int, sf_command, (SNDFILE * f, int command, void* data, int size), (f, command, data, size))      \
    X(sf_count_t, sf_seek, (SNDFILE * f, sf_count_t frames, int whence), (f, frames, whence))           \
    X(sf_count_t, sf_readf_float, (SNDFILE * f, float* p, sf_count_t frames), (f, p, frames))           \
    X(sf_count_t, sf_writef_float, (SNDFILE * f, const float* p, sf_count_t frames), (f, p, frames))    \
    X(sf_count_t, sf_writef_short, (SNDFILE * f, const short* p, sf_count_t frames), (f, p, frames))    \
    X(void, sf_write_sync, (SNDFILE * f), (f))

MUYECHAN_LAZY_LIBRARY(MUYECHAN_SNDFILE_SONAME, MUYECHAN_SNDFILE_FUNCTIONS)
#endif
