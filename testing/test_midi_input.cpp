/*
 * Simulates MIDI sources with two separate records, the listed sources and the sinks connected by
 * name, both guarded by one mutex.
 */
#include "testing/test_midi_input.h"

#include <algorithm>

namespace testing {

void FakeMidiInput::addSource(const QString& name, bool device) {
    std::lock_guard lock(mutex_);
    sources_.push_back({name, device});
}

void FakeMidiInput::removeSource(const QString& name) {
    std::lock_guard lock(mutex_);
    std::erase_if(sources_, [&](const auto& s) { return s.name == name; });
}

// The sink runs under the lock, so disconnect cannot return during a delivery, and receive must
// not call back into this object. An ns of 0 means now.
bool FakeMidiInput::play(const QString& name, std::vector<std::uint8_t> bytes, std::int64_t ns) {
    std::lock_guard lock(mutex_);
    const auto it = connected_.find(name);
    if (it == connected_.end()) return false;
    if (ns == 0) ns = platform::MidiOutputService::stampNow().ns;
    it->second->receive(bytes.data(), bytes.size(), ns);
    return true;
}

bool FakeMidiInput::isConnected(const QString& name) const {
    std::lock_guard lock(mutex_);
    return connected_.count(name) > 0;
}

std::vector<platform::MidiSourceInfo> FakeMidiInput::sources() {
    std::lock_guard lock(mutex_);
    return sources_;
}

// A second connect to the same name replaces its sink. The pointer is not owned and must stay
// valid until disconnect, which drops every name using it.
bool FakeMidiInput::connect(const QString& name, platform::MidiInputSink* sink) {
    std::lock_guard lock(mutex_);
    connected_[name] = sink;
    return true;
}

void FakeMidiInput::disconnect(platform::MidiInputSink* sink) {
    std::lock_guard lock(mutex_);
    std::erase_if(connected_, [&](const auto& c) { return c.second == sink; });
}

}  // namespace testing
