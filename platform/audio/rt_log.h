#pragma once
// Log lines written on the audio thread. The callback must not format through Qt, allocate or
// touch a terminal, so it copies the text into a fixed slot here; any ordinary thread later
// hands the slots to Qt logging (drainRealtimeLog), in the category named by the writer.
#include <atomic>

namespace platform {

enum class RtLogCategory { Audio, Synth };
enum class RtLogLevel { Debug, Warning };

// Marks the calling thread as real-time for the lifetime of the guard (nestable).
class RealtimeThreadScope {
public:
    RealtimeThreadScope();
    ~RealtimeThreadScope();
    RealtimeThreadScope(const RealtimeThreadScope&) = delete;
    RealtimeThreadScope& operator=(const RealtimeThreadScope&) = delete;
};
bool onRealtimeThread();

// Real-time safe: copies (and truncates) the text; drops it when the slots are full or another
// real-time thread is writing at the same moment.
void rtLog(RtLogCategory category, RtLogLevel level, const char* text) noexcept;

// Ordinary threads: emits what the audio thread left, through muyechan.audio / muyechan.synth.
void drainRealtimeLog();

}  // namespace platform
