/*
 * Carries log lines from real-time threads to Qt logging through one process-wide ring of
 * fixed-size slots. Writers take turns by a flag and readers by a mutex, so the ring sees one
 * producer and one consumer at a time. A line that cannot be stored is only counted, and the next
 * drain reports the count.
 */
#include "platform/audio/rt_log.h"

#include <cstring>
#include <mutex>

#include "platform/audio/log_categories.h"
#include "platform/audio/spsc_ring.h"

namespace platform {

// Warning is the default threshold: debug lines, the drop count included, show only when logging
// rules enable them.
Q_LOGGING_CATEGORY(lcAudio, "muyechan.audio", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSynth, "muyechan.synth", QtWarningMsg)

namespace {

struct Line {
    RtLogCategory category;
    RtLogLevel level;
    char text[200];
};

struct Relay {
    SpscRing<Line> ring{64};
    std::atomic_flag writing = ATOMIC_FLAG_INIT;  // serialises real-time writers without waiting
    std::mutex reading;                           // serialises ordinary readers
    std::atomic<unsigned> dropped{0};
};

Relay& relay() {
    // Never destroyed: audio threads may still log while static objects are torn down at exit.
    static Relay* r = new Relay;
    return *r;
}

thread_local int realtimeDepth = 0;

}  // namespace

RealtimeThreadScope::RealtimeThreadScope() { ++realtimeDepth; }
RealtimeThreadScope::~RealtimeThreadScope() { --realtimeDepth; }
bool onRealtimeThread() { return realtimeDepth > 0; }

void rtLog(RtLogCategory category, RtLogLevel level, const char* text) noexcept {
    Relay& r = relay();
    if (r.writing.test_and_set(std::memory_order_acquire)) {
        r.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Line line;
    line.category = category;
    line.level = level;
    // At most 199 bytes are copied, and strncpy adds no terminator to a text that long, so the
    // last byte is set by hand.
    std::strncpy(line.text, text ? text : "", sizeof line.text - 1);
    line.text[sizeof line.text - 1] = '\0';
    if (!r.ring.push(line)) r.dropped.fetch_add(1, std::memory_order_relaxed);
    r.writing.clear(std::memory_order_release);
}

void drainRealtimeLog() {
    Relay& r = relay();
    if (r.ring.readAvailable() == 0 && r.dropped.load(std::memory_order_relaxed) == 0) return;
    std::lock_guard lock(r.reading);
    // The pointer leads into the ring's own slot, so pop() waits until the line is logged; after
    // it a writer may reuse the slot.
    while (const Line* line = r.ring.front()) {
        const QLoggingCategory& cat = line->category == RtLogCategory::Audio ? lcAudio() : lcSynth();
        if (line->level == RtLogLevel::Warning) {
            qCWarning(cat, "%s", line->text);
        } else {
            qCDebug(cat, "%s", line->text);
        }
        r.ring.pop();
    }
    // Reading and zeroing in one step keeps drops counted meanwhile for the next drain.
    if (const unsigned lost = r.dropped.exchange(0)) {
        qCDebug(lcAudio, "%u log lines from the audio thread were dropped", lost);
    }
}

}  // namespace platform
