// A JACK MIDI receiver for the tests: one input port "in"; prints every event it receives as
// hex bytes, one line per event, and flushes at once. Runs until killed.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
jack_port_t* port = nullptr;
// Carries records from JACK's process callback, the sole writer, to the loop in main, the sole
// reader. The printing stays out of the callback, which runs in real time and must not block.
jack_ringbuffer_t* ring = nullptr;

int process(jack_nframes_t frames, void*) {
    void* buffer = jack_port_get_buffer(port, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0) continue;
        // A fixed-size record: a length byte, then up to three MIDI bytes. The event 90 3C 64
        // becomes 03 90 3C 64; the two-byte C0 05 becomes 02 C0 05 00, and a longer event keeps
        // its first three bytes.
        unsigned char record[4] = {0, 0, 0, 0};
        record[0] = static_cast<unsigned char>(event.size > 3 ? 3 : event.size);
        std::memcpy(record + 1, event.buffer, record[0]);
        // A record goes in whole or not at all, so the reader stays on four-byte boundaries.
        if (jack_ringbuffer_write_space(ring) >= sizeof record)
            jack_ringbuffer_write(ring, reinterpret_cast<char*>(record), sizeof record);
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "receiver";
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    if (!client) {
        std::fprintf(stderr, "no JACK server\n");
        return 1;
    }
    ring = jack_ringbuffer_create(4096);
    port = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, nullptr);
    // From here process may run, so the ring and the port must exist by now.
    jack_activate(client);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        unsigned char record[4];
        while (jack_ringbuffer_read_space(ring) >= sizeof record) {
            jack_ringbuffer_read(ring, reinterpret_cast<char*>(record), sizeof record);
            for (int i = 0; i < record[0]; ++i) std::printf(i ? " %02X" : "%02X", record[1 + i]);
            std::printf("\n");
            std::fflush(stdout);
        }
        usleep(1000);
    }
}
