#pragma once
// A MIDI input back-end whose sources the test makes up: sources appear and leave when the test
// says, and what they play is delivered from the test's own thread, as a back-end's thread would.
#include <QString>
#include <map>
#include <mutex>
#include <vector>

#include "platform/midi/input_service.h"
#include "platform/midi/output_service.h"

namespace testing {

class FakeMidiInput : public platform::MidiInputBackend {
public:
    void addSource(const QString& name, bool device = true);
    void removeSource(const QString& name);
    // Delivers the bytes if the source is connected; false when it is not (yet).
    bool play(const QString& name, std::vector<std::uint8_t> bytes, std::int64_t ns = 0);
    bool isConnected(const QString& name) const;

    std::vector<platform::MidiSourceInfo> sources() override;
    bool connect(const QString& name, platform::MidiInputSink* sink) override;
    void disconnect(platform::MidiInputSink* sink) override;

private:
    mutable std::mutex mutex_;
    std::vector<platform::MidiSourceInfo> sources_;
    std::map<QString, platform::MidiInputSink*> connected_;
};

}  // namespace testing
