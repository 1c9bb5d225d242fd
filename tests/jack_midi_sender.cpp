// A JACK MIDI sender for the tests and benchmarks: one output port "out". Reads commands from
// standard input, one a line, and answers each with "ok" once its events are queued:
//   send 90 3C 64 …          these bytes as one event, in the next period
//   run N SPACING_MS NOTE    N notes of NOTE, SPACING_MS apart, each held half that, placed at
//                            their exact frames from 50 ms on; once all have gone out, prints
//                            "at NS" for each note-on (its frame's time on the monotonic clock,
//                            as JACK gave it in the period that handed the note over: what a
//                            receiver reads then), then "late K" for each note-on K (from 0)
//                            that missed its frame because this client's period came too late
//   note NOTE HOLD_MS        one note of NOTE held HOLD_MS, placed at its exact frame 50 ms on;
//                            prints "at NS" for its note-on, then "sent NS" once a period has
//                            handed it over: when that period's callback began (the monotonic
//                            clock), which is the frame's time only as far as JACK's clock is right
// Prints "ready" once active. Runs until killed or its input ends.
//   jack_midi_sender [NAME] [--physical]    --physical: the port says it is hardware
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {
jack_client_t* client = nullptr;
jack_port_t* port = nullptr;
jack_ringbuffer_t* ring = nullptr;

struct Event {
    jack_nframes_t frame;  // absolute; 0: in the next period
    std::uint32_t size;
    unsigned char bytes[16];
    std::uint32_t mark;  // not 0: report when it is handed over
    std::uint32_t note;  // not 0: note-on number note - 1 of a run, reported if late
};

Event pending{};
bool havePending = false;
std::atomic<std::uint32_t> sentMark{0};
std::atomic<std::int64_t> sentNs{0};
std::atomic<std::uint64_t> delivered{0};
constexpr std::uint32_t kMaxLate = 4096;
std::uint32_t lateNotes[kMaxLate];
std::atomic<std::uint32_t> lateCount{0};
// The frame times of a run's note-ons, taken when they are handed over. Taken when the run is
// queued instead, they were JACK's clock extrapolated up to a second ahead, and the dummy
// server's estimate of its own rate wanders by some hundred ppm: a drift of up to 0.25 ms
// between the first note and the last that no receiver sees.
constexpr std::uint32_t kMaxRun = 4096;
std::atomic<std::int64_t> runDue[kMaxRun];

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t timeOfFrame(jack_nframes_t frame);

int process(jack_nframes_t frames, void*) {
    const std::int64_t began = steadyNs();
    void* buffer = jack_port_get_buffer(port, frames);
    jack_midi_clear_buffer(buffer);
    const jack_nframes_t start = jack_last_frame_time(client);
    for (;;) {
        if (!havePending) {
            if (jack_ringbuffer_read_space(ring) < sizeof(Event)) break;
            jack_ringbuffer_read(ring, reinterpret_cast<char*>(&pending), sizeof(Event));
            havePending = true;
        }
        jack_nframes_t offset = 0;
        if (pending.frame != 0) {
            const auto ahead = static_cast<std::int32_t>(pending.frame - start);
            if (ahead >= static_cast<std::int32_t>(frames)) break;  // a later period's
            offset = ahead > 0 ? static_cast<jack_nframes_t>(ahead) : 0;
            const std::uint32_t n = lateCount.load(std::memory_order_relaxed);
            if (ahead < 0 && pending.note != 0 && n < kMaxLate) {
                lateNotes[n] = pending.note - 1;
                lateCount.store(n + 1, std::memory_order_release);
            }
        }
        jack_midi_event_write(buffer, offset, pending.bytes, pending.size);
        if (pending.note != 0 && pending.note <= kMaxRun)
            runDue[pending.note - 1].store(timeOfFrame(pending.frame), std::memory_order_relaxed);
        if (pending.mark != 0) {
            sentNs.store(began, std::memory_order_relaxed);
            sentMark.store(pending.mark, std::memory_order_release);
        }
        havePending = false;
        delivered.fetch_add(1, std::memory_order_release);
    }
    return 0;
}

void queue(const Event& e) {
    while (jack_ringbuffer_write_space(ring) < sizeof(Event)) usleep(1000);
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&e), sizeof(Event));
}

// The monotonic time of an absolute frame, through JACK's clock.
std::int64_t timeOfFrame(jack_nframes_t frame) {
    const std::int64_t offset = steadyNs() - static_cast<std::int64_t>(jack_get_time()) * 1000;
    return static_cast<std::int64_t>(jack_frames_to_time(client, frame)) * 1000 + offset;
}
}  // namespace

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "sender";
    const bool physical = argc > 2 && std::strcmp(argv[2], "--physical") == 0;
    jack_status_t status{};
    client = jack_client_open(name, JackNoStartServer, &status);
    if (!client) {
        std::fprintf(stderr, "no JACK server\n");
        return 1;
    }
    ring = jack_ringbuffer_create(sizeof(Event) * 4096);
    port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE,
                              JackPortIsOutput | (physical ? JackPortIsPhysical : 0), 0);
    jack_set_process_callback(client, process, nullptr);
    if (jack_activate(client) != 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    const jack_nframes_t rate = jack_get_sample_rate(client);
    std::uint32_t marks = 0;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "send") {
            Event e{};
            std::string hex;
            while (in >> hex && e.size < sizeof e.bytes) e.bytes[e.size++] = static_cast<unsigned char>(std::stoul(hex, nullptr, 16));
            queue(e);
        } else if (command == "run") {
            int count = 0, note = 60;
            double spacingMs = 0;
            in >> count >> spacingMs >> note;
            const jack_nframes_t first = jack_frame_time(client) + rate / 20;
            const double spacing = spacingMs * rate / 1000.0;
            const std::uint64_t before = delivered.load(std::memory_order_acquire);
            const std::uint32_t lateBefore = lateCount.load(std::memory_order_acquire);
            count = std::min<int>(count, kMaxRun);
            std::vector<std::int64_t> queuedAt(static_cast<std::size_t>(count));
            for (int k = 0; k < count; ++k) runDue[k].store(0, std::memory_order_relaxed);
            for (int k = 0; k < count; ++k) {
                const auto on = static_cast<jack_nframes_t>(first + k * spacing);
                const auto off = static_cast<jack_nframes_t>(first + (k + 0.5) * spacing);
                queue(Event{on, 3, {0x90, static_cast<unsigned char>(note), 100}, 0, static_cast<std::uint32_t>(k + 1)});
                queue(Event{off, 3, {0x80, static_cast<unsigned char>(note), 0}, 0, 0});
                queuedAt[k] = timeOfFrame(on);
            }
            const int waitMs = 2000 + static_cast<int>(count * spacingMs) + 50;
            for (int waited = 0; waited < waitMs && delivered.load(std::memory_order_acquire) - before < 2u * count; ++waited) usleep(1000);
            const std::uint32_t lateNow = lateCount.load(std::memory_order_acquire);
            for (int k = 0; k < count; ++k) {
                const std::int64_t due = runDue[k].load(std::memory_order_acquire);
                std::printf("at %lld\n", static_cast<long long>(due != 0 ? due : queuedAt[k]));
            }
            for (std::uint32_t i = lateBefore; i < lateNow; ++i) std::printf("late %u\n", lateNotes[i]);
        } else if (command == "note") {
            int note = 60;
            double holdMs = 50;
            in >> note >> holdMs;
            const jack_nframes_t on = jack_frame_time(client) + rate / 20;
            const auto off = static_cast<jack_nframes_t>(on + holdMs * rate / 1000.0);
            const std::uint32_t mark = ++marks;
            queue(Event{on, 3, {0x90, static_cast<unsigned char>(note), 100}, mark, 0});
            queue(Event{off, 3, {0x80, static_cast<unsigned char>(note), 0}, 0, 0});
            std::printf("at %lld\n", static_cast<long long>(timeOfFrame(on)));
            std::fflush(stdout);
            for (int waited = 0; waited < 2000 && sentMark.load(std::memory_order_acquire) != mark; ++waited) usleep(1000);
            if (sentMark.load(std::memory_order_acquire) == mark) {
                std::printf("sent %lld\n", static_cast<long long>(sentNs.load(std::memory_order_relaxed)));
            }
        } else {
            std::printf("unknown\n");
            std::fflush(stdout);
            continue;
        }
        std::printf("ok\n");
        std::fflush(stdout);
    }
    jack_client_close(client);
    return 0;
}
