#pragma once
// Where the monotonic clock falls on a stream's frames, for placing events at their own frame.
//
// Each render the driver asks for comes with the monotonic time at which it asked (or, where it
// knows its schedule exactly, the time it meant to ask). Frames are counted by the engine from the
// stream's first render. The clock fits a line through those pairs: a delay-locked loop that
// follows the phase and the rate of the stream against the monotonic clock and smooths away the
// wake-up jitter of a sound server's callbacks; a step of the timeline (the server ran out of the
// stream's frames and played silence, so every later frame plays later) moves the line at once
// instead, within a few renders. A time then maps to the frame the line puts it at,
// plus a constant lead that covers one render and the jitter, so that an event stamped with the
// time it is due arrives before the render that plays its frame.
//
// Audio thread only (the engine owns one and hands sources a read-only view with each slice).
#include <cstdint>

namespace platform {

class StreamClock {
public:
    // A new stream: the next observation anchors the line afresh. leadFrames: see leadFrames().
    void reset(int sampleRate, int leadFrames) noexcept;
    // The lead for a stream that renders `periodFrames` in one go: that render and 3 ms for the
    // jitter of callbacks and senders. (An offline render needs none.)
    static int leadFor(int sampleRate, int periodFrames) noexcept;
    // A render of `frames` frames that begins at stream frame `frame` was asked for at `ns`
    // (steady_clock, nanoseconds since its epoch).
    void observe(std::int64_t frame, std::int64_t ns, int frames) noexcept;
    bool valid() const noexcept { return valid_; }
    // Steps of the timeline the line has followed at once since the last reset (an underrun).
    int steps() const noexcept { return steps_; }

    // The frame at which an event due at `ns` is played: where the line puts `ns`, plus the lead.
    // Only while valid().
    std::int64_t frameFor(std::int64_t ns) const noexcept;
    // What every scheduled event is placed behind its time, in frames.
    int leadFrames() const noexcept { return lead_; }
    // The stream's renders changed size for good: a new lead (leadFor the new size).
    void setLead(int leadFrames) noexcept { lead_ = leadFrames > 0 ? leadFrames : 0; }

private:
    int rate_ = 48000;
    int lead_ = 0;
    bool valid_ = false;
    int observed_ = 0;          // renders since the anchor; the loop narrows as they add up
    std::int64_t anchorFrame_ = 0;
    double anchorNs_ = 0;       // the line's time of anchorFrame_
    double nsPerFrame_ = 1e9 / 48000;
    double nominalNsPerFrame_ = 1e9 / 48000;
    static constexpr int kStepRenders = 12;
    double recentErrors_[kStepRenders] = {};  // the last renders' offsets from the line
    int recent_ = 0;                         // how many of them count since the line last moved
    int steps_ = 0;
};

// What a source sees of the stream while it renders one slice.
struct SliceTime {
    std::int64_t frame = 0;              // the stream frame the slice begins with
    const StreamClock* clock = nullptr;  // null or not valid: no clock, events go at once

    // Frames into this slice at which an event due at `ns` falls: below 0 for one whose frame
    // has passed, `frames` or more for one due in a later slice, 0 without a clock.
    std::int64_t offsetOf(std::int64_t ns) const noexcept {
        if (!clock || !clock->valid()) return 0;
        return clock->frameFor(ns) - frame;
    }
};

}  // namespace platform
