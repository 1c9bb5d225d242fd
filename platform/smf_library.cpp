// libsmf is loaded the first time the program reads a MIDI file, not when it starts.
// See platform/lazy_library.h.
#if defined(MUYECHAN_SMF_SONAME)
#include <glib.h>  // before smf.h, which includes it inside its extern "C"
#include <smf.h>

#include "platform/lazy_library.h"

#define MUYECHAN_SMF_FUNCTIONS(X)                                                                       \
    X(smf_t*, smf_load, (const char* file), (file))                                                     \
    X(smf_t*, smf_load_from_memory, (const void* buffer, const int length), (buffer, length))           \
    X(void, smf_delete, (smf_t * smf), (smf))                                                           \
    X(void, smf_rewind, (smf_t * smf), (smf))                                                           \
    X(smf_event_t*, smf_get_next_event, (smf_t * smf), (smf))                                           \
    X(smf_track_t*, smf_get_track_by_number, (const smf_t* smf, int number), (smf, number))             \
    X(smf_event_t*, smf_track_get_event_by_number, (const smf_track_t* track, int number), (track, number)) \
    X(int, smf_event_is_metadata, (const smf_event_t* event), (event))

MUYECHAN_LAZY_LIBRARY(MUYECHAN_SMF_SONAME, MUYECHAN_SMF_FUNCTIONS)
#endif
